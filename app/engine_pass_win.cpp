// The first-aid pass at the dialog: loading the engine, and the engine's callbacks, which run on its thread
// and reach the controls only through synchronous window messages.
#include <windows.h>
#include <commctrl.h>

#include <cwchar>
#include <new>
#include <string>

#include "app/engine_module_win.h"
#include "app/list_view_win.h"
#include "app/main_dlg_win.h"
#include "support/win/process_flags_win.h"
#include "app/restart_prompt_win.h"
#include "support/win/tools_log_win.h"
#include "net/statistics_win.h"
#include "repair/repair_sequence_win.h"

namespace {

const wchar_t* Text(const wchar_t* s) { return s ? s : L""; }  // engine strings may be null

LONG RowNumber(HWND list, int row) { return static_cast<LONG>(_wtol(GetListCellText(list, row, 2).c_str())); }

}  // namespace

bool CMainDlg::LoadAndStartEngine(const std::wstring& folder) {
  CEngineModule* module = new (std::nothrow) CEngineModule();
  if (!module) {
    LogLine(L"内存分配失败!");
    return false;
  }
  m_engineModule = module;  // kept for the life of the process, as is the engine it makes
  IPluginEngine* engine = nullptr;
  if (module->Load(folder) && module->f) engine = module->f(kEngineInterfaceVersion);
  DWORD err = GetLastError();
  m_engine = engine;
  if (!engine) {
    LogLine(L"%d", static_cast<int>(err));
    LogLine(L"引擎加载失败!");
    return false;
  }
  if (engine->SetCallback(this, 0) < 0) {
    LogLine(L"设置回调函数失败!");
    return false;
  }
  LogLine(L"加载急救引擎成功!\n");
  InterlockedExchange(&m_userStopped, 0);
  // A refused start brings no callbacks at all, so nothing to wait for.
  return SUCCEEDED(engine->Start(0));
}

void CMainDlg::EndFirstAidWorker(bool engineStarted) {
  // The engine calls back on a thread of its own: this worker stays until the pass has finished there, so
  // that the dialog learns of the end from the one thread it keeps.
  if (engineStarted) WaitForSingleObject(m_passFinished.get(), INFINITE);
  SetEvent(m_passWritten.get());  // a pass that never started has nothing left to write
  PostMessageW(m_hWnd, WM_PASS_ENDED, kFirstAidPass, engineStarted ? 1 : 0);
}

LONG __stdcall CMainDlg::OnScanBegin() {
  SendMessageW(m_pluginList, LVM_DELETEALLITEMS, 0, 0);
  m_maliciousRows.clear();
  LogLine(L"开始系统急救.....\n");
  RunRepairSequence(*this);
  return 0;
}

LONG __stdcall CMainDlg::OnScanState(LONG status) {
  if (status == kScanProgress) {
    LogLine(L"正在进行扫描!\n");
    return 0;
  }
  if (status != kScanComplete) return 0;

  LONG numbers[kMaxCleanCount];
  for (LONG& n : numbers) n = -1;
  LONG count = 0;
  for (int row = 0; row < GetListRowCount(m_pluginList) && count < kMaxCleanCount; ++row) {
    if (!IsListRowChecked(m_pluginList, row)) continue;
    numbers[count++] = RowNumber(m_pluginList, row);
  }
  IPluginEngine* engine = m_engine;
  if (engine && engine->CleanPlugins(count, numbers, 0) < 0) LogLine(L"调用急救引擎!");
  return 0;
}

LONG __stdcall CMainDlg::OnScanning(DWORD_PTR, DWORD_PTR, const wchar_t* item) {
  LogLine(L"正在扫描: %s \n", Text(item));
  return 0;
}

LONG __stdcall CMainDlg::OnPluginFound(LONG number) {
  IPluginEngine* engine = m_engine;
  PluginInfo* info = nullptr;
  if (!engine || engine->GetPluginInfo(number, &info) < 0 || !info) {
    LogLine(L"获得引擎信息失败!");
    return 0;
  }

  LVITEMW item = {};
  item.mask = LVIF_TEXT;
  item.iItem = GetListRowCount(m_pluginList);
  item.pszText = const_cast<wchar_t*>(L"");
  int row = static_cast<int>(SendMessageW(m_pluginList, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
  if (row >= 0) {
    wchar_t numberText[16];
    _snwprintf(numberText, 15, L"%ld", number);
    numberText[15] = L'\0';
    SetListCellText(m_pluginList, row, 1, L"未清理");
    SetListCellText(m_pluginList, row, 2, numberText);
    SetListCellText(m_pluginList, row, 3, Text(info->name));
    SetListCellText(m_pluginList, row, 4, Text(info->description));
    if (info->level > kMaliciousLevel) {
      ReportPluginEvent(number, false);
      SetListCellText(m_pluginList, row, 5, L"危险");
      SetListRowChecked(m_pluginList, row, true);
      LogLine(L"恶意插件:%s", Text(info->name));
      AddRepairRow(Text(info->name), kRepaired);
      m_maliciousRows.push_back({number, GetListRowCount(m_repairList) - 1, false});
    } else {
      SetListCellText(m_pluginList, row, 5, L"安全");
    }
    SetListCellText(m_pluginList, row, 6, Text(info->type));
    SetListCellText(m_pluginList, row, 7, Text(info->maker));
    SetListCellText(m_pluginList, row, 8, Text(info->path));
  }
  if (engine->ReleasePluginInfo(info) < 0) LogLine(L"释放引擎信息失败!");
  return 0;
}

LONG __stdcall CMainDlg::OnCleanResult(LONG number, LONG result) {
  ReportPluginEvent(number, true);
  const wchar_t* state = nullptr;
  if (result == kCleanRemoved) state = L"清除成功";
  else if (result == kCleanNeedsRestart) state = L"需要重启";
  else if (result == kCleanNeedsSpecialTool) state = L"需要专杀";
  if (result == kCleanRemoved || result == kCleanNeedsRestart) RequestRestart();

  for (int row = 0; row < GetListRowCount(m_pluginList); ++row)
    if (state && RowNumber(m_pluginList, row) == number) SetListCellText(m_pluginList, row, 1, state);

  // A repair row claims success only for a removal that happened (or will, at the restart).
  const bool removed = result == kCleanRemoved || result == kCleanNeedsRestart;
  for (MaliciousRow& m : m_maliciousRows) {
    if (m.number != number || m.settled) continue;
    m.settled = true;
    if (!removed) SetRepairRowState(m.repairRow, kRepairFailed);
  }
  return 0;
}

LONG __stdcall CMainDlg::OnScanFinished(DWORD_PTR) {
  for (MaliciousRow& m : m_maliciousRows) {
    if (m.settled) continue;  // no result came: stopped, or the clean-up call failed
    m.settled = true;
    SetRepairRowState(m.repairRow, kRepairFailed);
  }

  if (!g_offlineMode) {
    LogLine(L"正在修复系统文件，预计几分钟，请耐心等待");
    // The system file and browser file repairs run here once they exist.
  }
  AppendToolsLogTrailer();
  // A Tools.log or folder that someone else planted (a link, a folder they own) is never written through.
  if (!FlushToolsLog()) LogLine(L"写入日志文件Tools.log失败!");
  InterlockedExchange(&m_passLogOpen, 0);
  SetEvent(m_passWritten.get());  // an exit need not wait any longer: nothing of the pass is left to write
  LogLine(GetListRowCount(m_repairList) > 0 ? L"急救完成!" : L"未发现异常");
  // When the user is leaving, no dialog holds the exit; the buttons come back with the worker's end message.
  if (!m_exiting) {
    ShowFinishDialog();
    if (g_needRestart) ShowRestartPrompt(L"需要重新启动已对恶意程序进行清除,是否现在重启?");
  }
  SetEvent(m_passFinished.get());
  return 0;
}

void CMainDlg::SetRepairRowState(int row, const wchar_t* state) { SetListCellText(m_repairList, row, 2, state); }
