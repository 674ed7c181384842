#include "app/main_dlg_win.h"

#include <commctrl.h>

#include <cwchar>

#include "app/app_state_win.h"
#include "app/list_view_win.h"
#include "app/main_background_win.h"
#include "app/ok_dlg_win.h"
#include "app/passes_win.h"
#include "app/resource.h"
#include "app/restart_prompt_win.h"
#include "app/view_update_host_win.h"
#include "app/web_links_win.h"
#include "app/worker_win.h"
#include "engine/engine_api.h"
#include "net/update/offline_kit_win.h"
#include "net/update/update_check_win.h"
#include "support/win/handle_win.h"
#include "support/win/process_flags_win.h"
#include "support/win/tools_log_win.h"

namespace {

constexpr wchar_t kTitle[] = L"vorna免费杀毒Tessaro1.0.08.30";
constexpr wchar_t kTitleOffline[] = L"vorna免费杀毒Tessaro1.0.08.30(离线版)";
constexpr wchar_t kScanKillStart[] = L"开始查杀";
constexpr wchar_t kDanger[] = L"危险";

struct Column {
  const wchar_t* header;
  int width;
};
constexpr Column kPluginColumns[] = {{L"", 25},         {L"清理状态", 70}, {L"内部编号", 0},
                                     {L"插件名称", 200}, {L"插件信息", 200}, {L"安全级别", 70},
                                     {L"插件类型", 70},  {L"出品公司", 200}, {L"路径", 200}};
constexpr Column kRepairColumns[] = {{L"", 0}, {L"修复内容", 300}, {L"修复状态", 100}};

bool VersionFileExists() {
  std::wstring path = GetProgramPaths().programFolder + L"version.dat";
  RezIru::FileHandle file(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
  return static_cast<bool>(file);
}

void DeleteStaleRunOnce() {
  RezIru::RegKey key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce", 0,
                    KEY_ALL_ACCESS, key.put()) == ERROR_SUCCESS)
    RegDeleteValueW(key.get(), L"PeltoKillerTools");
}

}  // namespace

HINSTANCE AppInstance() { return GetModuleHandleW(nullptr); }

int CMainDlg::LogLine(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  m_log.LogLineV(format, args);
  va_end(args);
  return 1;
}

bool CMainDlg::Ask(const wchar_t* title, const wchar_t* text, AskButtons buttons) {
  if (m_exiting) return false;  // the user is leaving: no new question, no new repair
  if (buttons == AskButtons::kOkCancel)
    return MessageBoxW(nullptr, text, title, MB_OKCANCEL | MB_ICONQUESTION) == IDOK;
  return MessageBoxW(nullptr, text, title, MB_YESNO) == IDYES;
}

// Appends a row to the repair list: empty column 0, the label, the state ("已修复", or "修复失败").
void CMainDlg::AddRepairRow(const wchar_t* label, const wchar_t* state) {
  int n = GetListRowCount(m_repairList);
  LVITEMW item = {};
  item.mask = LVIF_TEXT;
  item.iItem = n;
  item.pszText = const_cast<wchar_t*>(L"");
  int index = static_cast<int>(SendMessageW(m_repairList, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
  if (index < 0) return;
  SetListCellText(m_repairList, index, 1, label);
  SetListCellText(m_repairList, index, 2, state);
}

bool CMainDlg::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  switch (msg) {
    case WM_INITDIALOG:
      OnInitDialog();
      result = TRUE;
      return true;
    case WM_ERASEBKGND:
      result = PaintMainBackground(m_hWnd, reinterpret_cast<HDC>(wParam), Banner(), m_bigIcon.get());
      return true;
    case WM_PASS_ENDED:
      if (wParam == kFirstAidPass)
        OnFirstAidEnded(lParam != 0);
      else
        OnScanKillFinished();
      return true;
    case WM_CLOSE:  // the close box
      OnExit();
      result = 0;
      return true;
    case WM_COMMAND:
      if (m_exiting) return true;  // the buttons are off while the passes stop; forged commands too
      return OnCommand(LOWORD(wParam));
    default:
      return false;
  }
}

void CMainDlg::OnInitDialog() {
  InterlockedExchange(&g_offlineMode, 0);
  GetProgramPaths();

  if (VersionFileExists()) {
    InterlockedExchange(&g_offlineMode, 1);
    EnableItem(IDC_GAME_REPAIR, false);
    EnableItem(IDC_OFFLINE_KIT, false);
  }

  if (IsSecondProcessCommandLine(GetCommandLineW())) {
    RunSecondProcessRepair();
    exit(0);
  }

  DeleteStaleRunOnce();
  CenterOnOwnerOrWorkArea();

  SetWindowTextW(m_hWnd, g_offlineMode ? kTitleOffline : kTitle);
  SetDlgItemTextW(m_hWnd, IDC_LINK_SITE, L"vorna杀毒安全网");

  m_banner.reset(LoadImageW(AppInstance(), MAKEINTRESOURCEW(IDB_BANNER), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  m_bigIcon.reset(static_cast<HICON>(LoadImageW(AppInstance(), MAKEINTRESOURCEW(IDI_TESSARO), IMAGE_ICON,
                                                GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0)));
  m_smallIcon.reset(static_cast<HICON>(LoadImageW(AppInstance(), MAKEINTRESOURCEW(IDI_TESSARO), IMAGE_ICON,
                                                  GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0)));
  SendMessageW(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_bigIcon.get()));
  SendMessageW(m_hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_smallIcon.get()));

  const int linkIds[] = {IDC_LINK_FORUM, IDC_LINK_SITE, IDC_LINK_COMMUNITY, IDC_LINK_SELECT_BAD, IDC_LINK_SELECT_ALL};
  for (int i = 0; i < 5; ++i) {
    HWND link = Item(linkIds[i]);
    m_links[i].Subclass(link);
    SetWindowLongPtrW(link, GWL_STYLE, GetWindowLongPtrW(link, GWL_STYLE) | SS_NOTIFY);
  }
  // The links that stand on the bands paint the band's colour.
  m_links[0].SetBackgroundColor(kBandColor);
  m_links[1].SetBackgroundColor(kBandColor);
  m_links[2].SetBackgroundColor(kBandColor);

  m_logBox = Item(IDC_LOG_BOX);
  m_pluginList = Item(IDC_PLUGIN_LIST);
  m_log.Attach(m_logBox, Item(IDC_STATUS));

  LogLine(L"初始化成功!\n");

  SetupLists();
  if (!g_offlineMode) RezIru::CheckForUpdate();  // may end the process
}

void CMainDlg::SetupLists() {
  AddListExtendedStyles(m_pluginList, LVS_EX_GRIDLINES | LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
  for (int i = 0; i < static_cast<int>(sizeof kPluginColumns / sizeof kPluginColumns[0]); ++i)
    InsertListColumn(m_pluginList, i, kPluginColumns[i].header, kPluginColumns[i].width);

  m_allSelected = 0;
  m_repairList = Item(IDC_REPAIR_LIST);
  AddListExtendedStyles(m_repairList, LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
  for (int i = 0; i < static_cast<int>(sizeof kRepairColumns / sizeof kRepairColumns[0]); ++i)
    InsertListColumn(m_repairList, i, kRepairColumns[i].header, kRepairColumns[i].width);
}

bool CMainDlg::OnCommand(int id) {
  switch (id) {
    case IDOK:
      EndDialog(m_hWnd, 1);
      return true;
    case IDCANCEL:
    case IDC_EXIT:
      OnExit();
      return true;
    case IDC_SCAN_KILL:
      OnScanKillToggle();
      return true;
    case IDC_LINK_FORUM:
      OpenWebPage(m_hWnd, kForumPage);
      return true;
    case IDC_LINK_SITE:
    case IDC_LINK_COMMUNITY:
      OpenWebPage(m_hWnd, kProductPage);
      return true;
    case IDC_LINK_SELECT_BAD:
      OnSelectDangerous();
      return true;
    case IDC_LINK_SELECT_ALL:
      OnSelectAllToggle();
      return true;
    case IDC_SCAN_ONLY:
      // The engine pass alone; like "开始急救" it waits for a running pass to end.
      if (!m_firstAidThread) StartFirstAidWorker();
      return true;
    case IDC_STOP:
      OnStop();
      return true;
    case IDC_START:
      OnStartFirstAid();
      return true;
    case IDC_GAME_REPAIR:
      StartGameRepair();
      return true;
    case IDC_OFFLINE_KIT: {
      // On the dialog thread: the window waits for the kit, as the user was told it would.
      CViewUpdateHost host(*this);
      RezIru::BuildOfflineKit(host);
      return true;
    }
    default:
      return false;
  }
}

void CMainDlg::OnStartFirstAid() {
  // One pass at a time: a second one would empty the lists and reset the flags under the first. The button
  // is off until the pass's end message; this also refuses a command sent while it winds down.
  if (m_firstAidThread) return;
  EnableItem(IDC_START, false);
  EnableItem(IDC_STOP, true);
  LogLine(L"开始进行急救");
  SendMessageW(m_repairList, LVM_DELETEALLITEMS, 0, 0);
  ResetToolsLog();
  if (StartFirstAidWorker()) return;
  EnableItem(IDC_START, true);  // no thread, no pass
  EnableItem(IDC_STOP, false);
}

bool CMainDlg::StartFirstAidWorker() {
  m_firstAid.Prepare();
  m_firstAidThread = StartKeptWorker(FirstAidWorker, this);
  if (m_firstAidThread) return true;
  m_firstAid.Abandon();
  return false;
}

unsigned CMainDlg::FirstAidWorker(CMainDlg* dlg) { return dlg->m_firstAid.RunWorker(dlg); }

unsigned CMainDlg::ScanKillWorker(CMainDlg* dlg) {
  RunScanAndKillPass(*dlg);
  PostMessageW(dlg->m_hWnd, WM_PASS_ENDED, kScanKillPass, 0);
  return 0;
}

unsigned CMainDlg::GameRepairWorker(CMainDlg* dlg) {
  return RunGameRepairPass(*dlg, [](void* context) { static_cast<CMainDlg*>(context)->ShowGameRepairEnd(); }, dlg);
}

void CMainDlg::ShowGameRepairEnd() {
  if (m_exiting) return;  // the user is leaving: no dialog holds the exit
  InterlockedExchange(&m_userStopped, 0);
  ShowFinishDialog();
}

void CMainDlg::FirstAidWorkerEnded(bool engineRan) {
  PostMessageW(m_hWnd, WM_PASS_ENDED, kFirstAidPass, engineRan ? 1 : 0);
}

void CMainDlg::OnFirstAidEnded(bool engineRan) {
  if (m_firstAidThread) {
    WaitForSingleObject(m_firstAidThread.get(), INFINITE);  // it posted this as its last act
    m_firstAidThread.reset();
  }
  // An engine that never started leaves the buttons as they are: Stop cannot help, a new start of the
  // program can.
  if (m_exiting || !engineRan) return;
  EnableItem(IDC_START, true);
  EnableItem(IDC_STOP, false);
}

void CMainDlg::StartGameRepair() {
  // Ended workers are let go; the running ones are waited for by an exit.
  for (size_t i = m_gameRepairThreads.size(); i-- > 0;)
    if (WaitForSingleObject(m_gameRepairThreads[i].get(), 0) != WAIT_TIMEOUT)
      m_gameRepairThreads.erase(m_gameRepairThreads.begin() + static_cast<std::ptrdiff_t>(i));
  RezIru::KernelHandle worker = StartKeptWorker(GameRepairWorker, this);
  if (worker) m_gameRepairThreads.push_back(std::move(worker));
}

void CMainDlg::OnStop() {
  if (!m_firstAid.Stop()) return;  // nothing to stop before an engine was loaded: no line, buttons unchanged
  // "开始急救" stays off: the pass winds down through the engine's callbacks, and comes back on at its end.
  EnableItem(IDC_STOP, false);
  LogLine(L"用户终止!");
}

void CMainDlg::OnScanKillToggle() {
  wchar_t text[513] = {};
  GetDlgItemTextW(m_hWnd, IDC_SCAN_KILL, text, 512);
  if (wcscmp(text, kScanKillStart) == 0) {
    if (m_scanKillThread) return;  // the last pass has not reported its end yet
    InterlockedExchange(&m_stopRequested, 0);
    InterlockedExchange(&m_userStopped, 0);
    m_scanKillThread = StartKeptWorker(ScanKillWorker, this);
    if (!m_scanKillThread) return;
    SetDlgItemTextW(m_hWnd, IDC_SCAN_KILL, L"停止查杀");
    SetDlgItemTextW(m_hWnd, IDC_BANNER_TEXT, L"正在扫描中。。。 ");
    return;
  }
  // The pass may be writing the registry: it is asked to stop between its steps, never killed. Its end comes
  // back as WM_PASS_ENDED.
  InterlockedExchange(&m_stopRequested, 1);
}

void CMainDlg::OnScanKillFinished() {
  if (m_scanKillThread) {
    WaitForSingleObject(m_scanKillThread.get(), INFINITE);  // it posted this as its last act
    m_scanKillThread.reset();
  }
  if (m_exiting) return;  // the program is ending: no finish dialog to hold it
  ShowFinishDialog();
  SetDlgItemTextW(m_hWnd, IDC_SCAN_KILL, kScanKillStart);
  SetDlgItemTextW(m_hWnd, IDC_BANNER_TEXT, L"vorna免费杀毒Tessaro");
}

void CMainDlg::OnSelectDangerous() {
  int rows = GetListRowCount(m_pluginList);
  for (int i = 0; i < rows; ++i)
    if (GetListCellText(m_pluginList, i, 5) == kDanger) SetListRowChecked(m_pluginList, i, true);
}

void CMainDlg::OnSelectAllToggle() {
  bool tick = m_allSelected == 0;
  int rows = GetListRowCount(m_pluginList);
  for (int i = 0; i < rows; ++i) SetListRowChecked(m_pluginList, i, tick);
  m_allSelected = tick ? 1 : 0;
}

void CMainDlg::ClearPluginRows() { SendMessageW(m_pluginList, LVM_DELETEALLITEMS, 0, 0); }

int CMainDlg::AddPluginRow(const PluginRowText& text, bool ticked) {
  LVITEMW item = {};
  item.mask = LVIF_TEXT;
  item.iItem = GetListRowCount(m_pluginList);
  item.pszText = const_cast<wchar_t*>(L"");
  int row = static_cast<int>(SendMessageW(m_pluginList, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
  if (row < 0) return -1;
  SetListCellText(m_pluginList, row, 1, L"未清理");
  SetListCellText(m_pluginList, row, 2, std::to_wstring(text.number).c_str());  // the hidden number column
  SetListCellText(m_pluginList, row, 3, text.name);
  SetListCellText(m_pluginList, row, 4, text.description);
  SetListCellText(m_pluginList, row, 5, text.level);
  if (ticked) SetListRowChecked(m_pluginList, row, true);
  SetListCellText(m_pluginList, row, 6, text.type);
  SetListCellText(m_pluginList, row, 7, text.maker);
  SetListCellText(m_pluginList, row, 8, text.path);
  return row;
}

void CMainDlg::SetPluginRowState(int row, const wchar_t* state) { SetListCellText(m_pluginList, row, 1, state); }

bool CMainDlg::IsPluginRowTicked(int row) { return IsListRowChecked(m_pluginList, row); }

int CMainDlg::RepairRowCount() { return GetListRowCount(m_repairList); }

void CMainDlg::SetRepairRowState(int row, const wchar_t* state) { SetListCellText(m_repairList, row, 2, state); }

void CMainDlg::ShowPassEnd() {
  // When the user is leaving, no dialog holds the exit; the buttons come back with the worker's end message.
  if (m_exiting) return;
  ShowFinishDialog();
  if (RestartRequested()) ShowRestartPrompt(L"需要重新启动已对恶意程序进行清除,是否现在重启?");
}

void CMainDlg::ShowFinishDialog() {
  // On the engine's thread there is no active window: the owner-less dialog centres on the work area.
  COKDlg finish;
  finish.Run(GetActiveWindow(), &m_userStopped);
}
