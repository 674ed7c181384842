#include "app/passes_win.h"

#include "config_fix/game_repair_win.h"
#include "repair/boot_record_repair.h"
#include "repair/repair_sequence_win.h"
#include "support/win/tools_log_win.h"

// Each hands its pass to the subsystem that does the work.

namespace {

// The view as the online-game repair's host: the log, the rows and the questions are the view's; Tools.log is
// the process-wide text's, and the finish dialog the caller's.
class CGameRepairView final : public IGameRepairHost {
public:
  CGameRepairView(IPassView& view, void (*showFinish)(void*), void* context)
      : m_view(view), m_showFinish(showFinish), m_context(context) {}
  void Log(const wchar_t* message) override { m_view.Log(message); }
  void AddRepairRow(const wchar_t* label, const wchar_t* state) override { m_view.AddRepairRow(label, state); }
  bool Ask(const wchar_t* title, const wchar_t* text, AskButtons buttons) override {
    return m_view.Ask(title, text, buttons);
  }
  bool StopRequested() override { return m_view.StopRequested(); }
  void FlushToolsLog() override {
    if (!::FlushToolsLog()) m_view.Log(L"写入日志文件Tools.log失败!");
  }
  void ShowFinishDialog() override { m_showFinish(m_context); }

private:
  IPassView& m_view;
  void (*m_showFinish)(void*);
  void* m_context;
};

}  // namespace

unsigned RunScanAndKillPass(IRepairHost& host) {
  RunRepairSequence(host);
  return 0;
}

unsigned RunGameRepairPass(IPassView& view, void (*showFinish)(void*), void* context) {
  CGameRepairView host(view, showFinish, context);
  return RunGameRepair(host);
}

void RunSecondProcessRepair() { RunSecondProcessBootRepair(); }
