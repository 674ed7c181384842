// The first-aid pass. The engine calls back on a thread of its own; the pass reaches the window only through its
// view, and keeps the plug-in rows itself.
#include "app/first_aid_pass_win.h"

#include <new>

#include "app/app_state_win.h"
#include "app/view_update_host_win.h"
#include "net/update/engine_download_win.h"
#include "net/statistics_win.h"
#include "support/win/process_flags_win.h"
#include "support/win/tools_log_win.h"
#include "sysfile/system_facts_win.h"
#include "sysfile/system_file_item_win.h"
#include "sysfile/system_file_repair_win.h"

namespace {

const wchar_t* Text(const wchar_t* s) { return s ? s : L""; }  // engine strings may be null

EngineDownloadFn g_engineDownload = &RezIru::DownloadEngineFiles;

// The indexed system files, planted DLLs and the input-method and logon settings. The registry editor is backed
// up first (one copy per content); the row appears when a check found something, with the state the repairs
// earned; only a replacement or a scheduled step asks for a restart.
void RunSystemFileItemOfPass(IRepairHost& host) {
  sysfile::SystemFacts facts;
  if (FAILED(sysfile::ReadSystemFacts(&facts))) return;
  sysfile::BackupSystemFile(facts.windowsFolder + L"\\regedit.exe");
  CKillSysFileFix_001 item(facts, sysfile::IndexedRepairSeams(), sysfile::InputLogonSeams(), &AppendToolsLog);
  if (!item.Check()) return;
  host.AddRepairRow(L"系统文件", item.Fix() ? kRepaired : kRepairFailed);
  if (item.RestartWanted()) RequestRestart();
}

// The browser files from the file server: the context's log text goes to Tools.log; the row appears once a
// file was attempted (a verified clean copy existed) and says "已修复" only when every attempted file was placed,
// now or at the next start; only a placement asks for a restart.
void RepairBrowserFilesOfPass(IRepairHost& host) {
  sysfile::SystemFacts facts;
  if (FAILED(sysfile::ReadSystemFacts(&facts))) return;
  sysfile::SystemFileRepairContext context(facts, sysfile::RepairSeams());
  sysfile::RepairBrowserFiles(context);
  AppendToolsLog(context.logText.data(), context.logText.size());
  if (!context.AnyAttempted()) return;
  host.AddRepairRow(L"IE文件修复", context.AllPlaced() ? kRepaired : kRepairFailed);
  if (context.AnyPlaced()) RequestRestart();
}

SystemFileStepFn g_systemFileStep = &RunSystemFileItemOfPass;

}  // namespace

void SetEngineDownloadForTest(EngineDownloadFn download) {
  g_engineDownload = download ? download : &RezIru::DownloadEngineFiles;
}

void SetSystemFileStepForTest(SystemFileStepFn step) { g_systemFileStep = step ? step : &RunSystemFileItemOfPass; }

CFirstAidPass::CFirstAidPass(IPassView& view, volatile LONG& userStopped, const RepairSequenceParts& parts)
    : m_view(view), m_userStopped(userStopped), m_parts(parts) {}

void CFirstAidPass::Prepare() {
  ResetEvent(m_passWritten.get());
  ResetEvent(m_passFinished.get());
  InterlockedExchange(&m_passLogOpen, 1);
}

void CFirstAidPass::Abandon() {
  SetEvent(m_passWritten.get());
  SetEvent(m_passFinished.get());
}

unsigned CFirstAidPass::RunWorker(IEngineCallback* callback) {
  std::wstring folder;
  if (g_offlineMode) {
    folder = GetProgramPaths().programFolder;
  } else {
    Log(L"正在检查更新.需要几分钟时间.请稍后.....");
    // Its result is not looked at: a failed download keeps the old set whole, and the load verifies whatever
    // set the folder holds.
    CViewUpdateHost host(m_view);
    g_engineDownload(host);
    folder = RezIru::EngineBaseFolder();  // the user's application data
  }
  const bool started = LoadAndStartEngine(folder, callback);
  // The engine calls back on a thread of its own: this worker stays until the pass has finished there, so that
  // the view learns of the end from the one thread it keeps.
  if (started) WaitForSingleObject(m_passFinished.get(), INFINITE);
  SetEvent(m_passWritten.get());  // a pass that never started has nothing left to write
  m_view.FirstAidWorkerEnded(started);
  return 0;
}

bool CFirstAidPass::LoadAndStartEngine(const std::wstring& folder, IEngineCallback* callback) {
  CEngineModule* module = new (std::nothrow) CEngineModule();
  if (!module) {
    Log(L"内存分配失败!");
    return false;
  }
  m_engineModule = module;
  IPluginEngine* engine = nullptr;
  std::wstring refused;
  if (module->Load(folder, refused) && module->f) engine = module->f(kEngineInterfaceVersion);
  DWORD err = GetLastError();
  module->ReleaseFiles();  // the factory has read the companion and the library
  m_engine = engine;
  if (!engine) {
    if (!refused.empty()) Log(L"文件校验失败:" + refused);
    Log(std::to_wstring(static_cast<int>(err)));
    Log(L"引擎加载失败!");
    return false;
  }
  if (engine->SetCallback(callback, 0) < 0) {
    Log(L"设置回调函数失败!");
    return false;
  }
  Log(L"加载急救引擎成功!\n");
  InterlockedExchange(&m_userStopped, 0);
  // A refused start brings no callbacks at all, so nothing to wait for.
  return SUCCEEDED(engine->Start(0));
}

bool CFirstAidPass::Stop() {
  IPluginEngine* engine = m_engine;
  if (!engine) return false;
  InterlockedExchange(&m_userStopped, 1);  // before Stop: the pass may end at once
  engine->Stop();
  return true;
}

LONG CFirstAidPass::OnScanBegin() {
  m_view.ClearPluginRows();
  m_rows.clear();
  Log(L"开始系统急救.....\n");
  m_runRepairSequence(m_view, m_parts);
  return 0;
}

LONG CFirstAidPass::OnScanState(LONG status) {
  if (status == kScanProgress) {
    Log(L"正在进行扫描!\n");
    return 0;
  }
  if (status != kScanComplete) return 0;

  LONG numbers[kMaxCleanCount];
  for (LONG& n : numbers) n = -1;
  LONG count = 0;
  for (const PluginRow& row : m_rows) {
    if (count == kMaxCleanCount) break;
    if (m_view.IsPluginRowTicked(row.listRow)) numbers[count++] = row.number;
  }
  IPluginEngine* engine = m_engine;
  if (engine && engine->CleanPlugins(count, numbers, 0) < 0) Log(L"调用急救引擎!");
  return 0;
}

LONG CFirstAidPass::OnScanning(const wchar_t* item) {
  Log(std::wstring(L"正在扫描: ") + Text(item) + L" \n");
  return 0;
}

LONG CFirstAidPass::OnPluginFound(LONG number) {
  IPluginEngine* engine = m_engine;
  PluginInfo* info = nullptr;
  if (!engine || engine->GetPluginInfo(number, &info) < 0 || !info) {
    Log(L"获得引擎信息失败!");
    return 0;
  }

  const bool malicious = info->level > kMaliciousLevel;
  PluginRowText text = {number, Text(info->name), Text(info->description), malicious ? L"危险" : L"安全",
                        Text(info->type), Text(info->maker), Text(info->path)};
  const int listRow = m_view.AddPluginRow(text, malicious);
  if (listRow >= 0) {
    PluginRow row = {number, listRow, -1, true};
    if (malicious) {
      ReportPluginEvent(number, false);
      Log(std::wstring(L"恶意插件:") + text.name);
      m_view.AddRepairRow(text.name, kRepaired);
      row.repairRow = m_view.RepairRowCount() - 1;
      row.settled = false;
    }
    m_rows.push_back(row);
  }
  if (engine->ReleasePluginInfo(info) < 0) Log(L"释放引擎信息失败!");
  return 0;
}

LONG CFirstAidPass::OnCleanResult(LONG number, LONG result) {
  ReportPluginEvent(number, true);
  const wchar_t* state = nullptr;
  if (result == kCleanRemoved) state = L"清除成功";
  else if (result == kCleanNeedsRestart) state = L"需要重启";
  else if (result == kCleanNeedsSpecialTool) state = L"需要专杀";
  // A repair row claims success only for a removal that happened (or will, at the restart).
  const bool removed = result == kCleanRemoved || result == kCleanNeedsRestart;
  if (removed) RequestRestart();

  for (PluginRow& row : m_rows) {
    if (row.number != number) continue;
    if (state) m_view.SetPluginRowState(row.listRow, state);
    if (row.settled) continue;
    row.settled = true;
    if (!removed) m_view.SetRepairRowState(row.repairRow, kRepairFailed);
  }
  return 0;
}

LONG CFirstAidPass::OnScanFinished() {
  for (PluginRow& row : m_rows) {
    if (row.settled) continue;  // no result came: stopped, or the clean-up call failed
    row.settled = true;
    m_view.SetRepairRowState(row.repairRow, kRepairFailed);
  }

  if (!g_offlineMode) {
    Log(L"正在修复系统文件，预计几分钟，请耐心等待");
    g_systemFileStep(m_view);
    RepairBrowserFilesOfPass(m_view);
  }
  AppendToolsLogTrailer();
  // A Tools.log or folder that someone else planted (a link, a folder they own) is never written through.
  if (!FlushToolsLog()) Log(L"写入日志文件Tools.log失败!");
  InterlockedExchange(&m_passLogOpen, 0);
  SetEvent(m_passWritten.get());  // an exit need not wait any longer: nothing of the pass is left to write
  Log(m_view.RepairRowCount() > 0 ? L"急救完成!" : L"未发现异常");
  m_view.ShowPassEnd();
  SetEvent(m_passFinished.get());
  return 0;
}
