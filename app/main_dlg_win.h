// The main window: one modal dialog (resource 129) with the repair list, the message log and the buttons.
#pragma once

#include <windows.h>

#include "app/communication_win.h"
#include "app/dialog_base_win.h"
#include "app/message_log_win.h"
#include "app/simple_link_win.h"
#include "engine/engine_api.h"
#include "repair/repair_host_win.h"
#include "support/win/handle_win.h"

#include <vector>

class CEngineModule;

class CMainDlg : public CDialogBase, public ICommunication, public IRepairHost, public IEngineCallback {
public:
  CMainDlg() = default;
  ~CMainDlg() override = default;

  // The one log function; printf-style with wide %s. Callable from any thread. Returns 1.
  int LogLine(const wchar_t* format, ...);

  BOOL IsStopRequested() override { return m_stopRequested != 0; }

  // The repair sequence's host: the log, the repair list, owner-less questions from the worker thread.
  void Log(const wchar_t* message) override { LogLine(L"%s", message); }
  void AddRepairRow(const wchar_t* label, const wchar_t* state) override;
  bool AskYesNo(const wchar_t* question) override;
  bool StopRequested() override { return m_stopRequested != 0; }

  // The engine's callbacks, on the engine's thread.
  LONG __stdcall OnScanBegin() override;
  LONG __stdcall OnScanState(LONG status) override;
  LONG __stdcall OnScanning(DWORD_PTR, DWORD_PTR, const wchar_t* item) override;
  LONG __stdcall OnPluginFound(LONG number) override;
  LONG __stdcall Reserved4(DWORD_PTR) override { return 0; }
  LONG __stdcall Reserved5() override { return 0; }
  LONG __stdcall Reserved6() override { return 0; }
  LONG __stdcall Reserved7(DWORD_PTR, DWORD_PTR) override { return 0; }
  LONG __stdcall OnCleanResult(LONG number, LONG result) override;
  LONG __stdcall OnScanFinished(DWORD_PTR) override;
  LONG __stdcall Reserved10(DWORD_PTR) override { return 0; }
  LONG __stdcall Reserved11() override { return 0; }

  // The first-aid worker's body: loads the engine from folder, hands it the callbacks and starts it. True when
  // the engine took the start, so that OnScanFinished will come.
  bool LoadAndStartEngine(const std::wstring& folder);
  // The first-aid worker's last act: waits for the pass to finish when the engine started, then reports the end.
  void EndFirstAidWorker(bool engineStarted);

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

  IPluginEngine* volatile m_engine = nullptr;  // engine of the last successful load; never released
  CEngineModule* m_engineModule = nullptr;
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

  // The first-aid pass (one at a time): its worker, kept until its end message, and two manual-reset events
  // that the engine's thread sets in OnScanFinished: once Tools.log is written (nothing of the pass is left
  // to write after that), and on its return.
  RezIru::KernelHandle m_firstAidThread;
  RezIru::KernelHandle m_passWritten{CreateEventW(nullptr, TRUE, TRUE, nullptr)};
  RezIru::KernelHandle m_passFinished{CreateEventW(nullptr, TRUE, TRUE, nullptr)};
  volatile LONG m_passLogOpen = 0;  // the pass's Tools.log text still lacks its trailer
  volatile LONG m_exiting = 0;      // an exit waits for the passes: no new work, no closing dialogs
  std::vector<RezIru::KernelHandle> m_gameRepairThreads;

  CMessageLog m_log;

  // Repair rows of the malicious plug-ins of the current pass, settled by their clean-up results
  // (engine thread only).
  struct MaliciousRow {
    LONG number;
    int repairRow;
    bool settled;
  };
  std::vector<MaliciousRow> m_maliciousRows;
  void SetRepairRowState(int row, const wchar_t* state);
};

// The module instance that holds the dialog resources.
HINSTANCE AppInstance();
