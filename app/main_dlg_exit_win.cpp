// Leaving the program. A pass may be inside a plug-in removal, a registry repair or a quarantine write: ending
// the process there would leave half of it done. So an exit during a pass asks the passes to stop and waits for
// them, bounded, with the window still answering the workers' messages.
#include "app/main_dlg_win.h"

#include <cstdlib>

#include "app/message_pump_win.h"
#include "app/resource.h"
#include "support/win/tools_log_win.h"

namespace {

constexpr int kPushButtons[] = {IDC_SCAN_KILL, IDC_SCAN_ONLY, IDC_STOP,         IDC_START,
                                IDC_EXIT,      IDC_GAME_REPAIR, IDC_OFFLINE_KIT, IDC_START_OFFLINE};

bool Running(HANDLE h) { return h && WaitForSingleObject(h, 0) == WAIT_TIMEOUT; }

}  // namespace

bool CMainDlg::PassRunning() const {
  if (m_firstAidThread || m_scanKillThread) return true;
  for (const auto& t : m_gameRepairThreads)
    if (Running(t.get())) return true;
  return false;
}

std::vector<HANDLE> CMainDlg::PassesStillWriting() const {
  std::vector<HANDLE> out;
  if (m_firstAidThread) {
    HANDLE h = m_firstAid.WrittenEvent() ? m_firstAid.WrittenEvent() : m_firstAidThread.get();
    if (Running(h)) out.push_back(h);
  }
  if (Running(m_scanKillThread.get())) out.push_back(m_scanKillThread.get());
  for (const auto& t : m_gameRepairThreads)
    if (Running(t.get())) out.push_back(t.get());
  return out;
}

void CMainDlg::OnExit() {
  if (m_exiting) return;  // stopping already
  if (PassesStillWriting().empty()) exit(0);

  InterlockedExchange(&m_exiting, 1);
  InterlockedExchange(&m_stopRequested, 1);  // the repair sequence ends before its next step
  m_firstAid.Stop();
  for (int id : kPushButtons) EnableItem(id, false);
  LogLine(L"正在停止急救,请稍候...");

  if (!WaitPumpingMessages(m_hWnd, [this] { return PassesStillWriting(); }, kExitWaitMs)) {
    LogLine(L"等待急救停止超过%lu秒,强制退出!", static_cast<unsigned long>(kExitWaitMs / 1000));
    // The pass that hangs will not write Tools.log any more: the lines so far, this one included, go now.
    if (m_firstAid.TakeOpenLog()) AppendToolsLogTrailer();
    FlushToolsLog();
  }
  exit(0);
}
