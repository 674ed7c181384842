// The main window: one modal dialog (resource 129) with the repair list, the message log and the buttons.
#pragma once

#include <windows.h>

#include "app/dialog_base_win.h"
#include "app/first_aid_pass_win.h"
#include "app/message_log_win.h"
#include "app/pass_view_win.h"
#include "app/simple_link_win.h"
#include "engine/engine_api.h"
#include "support/win/handle_win.h"

#include <vector>

// The engine is given the dialog as its callback object (CFirstAidCallbacks hands each slot to the first-aid pass).
class CMainDlg : public CDialogBase, public IPassView, public CFirstAidCallbacks {
public:
  CMainDlg() : CFirstAidCallbacks(m_firstAid) {}
  ~CMainDlg() override = default;

  // The one log function; printf-style with wide %s. Callable from any thread. Returns 1.
  int LogLine(const wchar_t* format, ...);

  // The repair sequence's host: the log, the repair list, owner-less questions from the worker thread.
  void Log(const wchar_t* message) override { LogLine(L"%s", message); }
  void AddRepairRow(const wchar_t* label, const wchar_t* state) override;
  bool Ask(const wchar_t* title, const wchar_t* text, AskButtons buttons) override;
  // The one question of every pass: asked to stop (by the user, or by an exit).
  bool StopRequested() override { return m_stopRequested != 0; }

  // The pass's view: the plug-in list, the repair rows' states, the pass's end.
  void ClearPluginRows() override;
  int AddPluginRow(const PluginRowText& row, bool ticked) override;
  void SetPluginRowState(int row, const wchar_t* state) override;
  bool IsPluginRowTicked(int row) override;
  int RepairRowCount() override;
  void SetRepairRowState(int row, const wchar_t* state) override;
  void ShowPassEnd() override;
  void FirstAidWorkerEnded(bool engineRan) override;


  // Posted by a pass's worker as its last act; wParam says which pass (kScanKillPass or kFirstAidPass). For
  // the first-aid pass, lParam is 1 when the engine ran the pass to its end and 0 when it never started.
  static constexpr UINT WM_PASS_ENDED = WM_USER + 100;
  static constexpr WPARAM kScanKillPass = 0;
  static constexpr WPARAM kFirstAidPass = 1;
  // How long an exit waits for a running pass to stop before the program ends anyway.
  static constexpr DWORD kExitWaitMs = 60000;

  HWND PluginList() const { return m_pluginList; }
  HWND RepairList() const { return m_repairList; }
  LONG UserStopped() const { return m_userStopped; }
  // True while a pass of any kind runs on a worker thread (dialog thread only).
  bool PassRunning() const;
  HBITMAP Banner() const { return static_cast<HBITMAP>(m_banner.get()); }
  HICON BigIcon() const { return m_bigIcon.get(); }

protected:
  bool HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
  void OnInitDialog();
  bool OnCommand(int id);
  void OnStartFirstAid();
  void OnStop();
  void OnScanKillToggle();
  void OnScanKillFinished();
  void OnFirstAidEnded(bool engineRan);
  bool StartFirstAidWorker();
  void StartGameRepair();
  // Exit (退出, Esc, the close box): at once when no pass runs; otherwise the passes are asked to stop and
  // waited for, with the window still answering its messages, for at most kExitWaitMs.
  void OnExit();
  // The handles of the passes that may still write: the first-aid pass until its Tools.log is written, the
  // scan-and-kill and online-game workers until they end.
  std::vector<HANDLE> PassesStillWriting() const;
  void OnSelectDangerous();
  void OnSelectAllToggle();
  void SetupLists();
  void ShowFinishDialog();
  // The online-game repair's end: the user-stopped flag cleared, then the finish dialog.
  void ShowGameRepairEnd();
  // The workers' bodies.
  static unsigned FirstAidWorker(CMainDlg* dlg);
  static unsigned ScanKillWorker(CMainDlg* dlg);
  static unsigned GameRepairWorker(CMainDlg* dlg);

  HWND m_logBox = nullptr;
  HWND m_pluginList = nullptr;
  HWND m_repairList = nullptr;
  int m_allSelected = 0;
  RezIru::IconHandle m_bigIcon;
  RezIru::IconHandle m_smallIcon;
  CSimpleLink m_links[5];  // 1009, 1011, 1012, 1029, 1030
  RezIru::GdiObject m_banner;
  volatile LONG m_stopRequested = 0;
  RezIru::KernelHandle m_scanKillThread;
  volatile LONG m_userStopped = 0;

  // The first-aid pass (one at a time) and its worker, kept until its end message.
  CFirstAidPass m_firstAid{*this, m_userStopped};
  RezIru::KernelHandle m_firstAidThread;
  volatile LONG m_exiting = 0;  // an exit waits for the passes: no new work, no closing dialogs
  std::vector<RezIru::KernelHandle> m_gameRepairThreads;

  CMessageLog m_log;
};

// The module instance that holds the dialog resources.
HINSTANCE AppInstance();
