// The main window: one modal dialog (resource 129) with the repair list, the message log and the buttons.
#pragma once

#include <windows.h>

#include "app/communication.h"
#include "app/dialog_base.h"
#include "app/message_log.h"
#include "app/simple_link.h"
#include "engine/engine_api.h"
#include "repair/repair_host.h"
#include "support/win/handle.h"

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

  // The first-aid worker's body: loads the engine from folder, hands it the callbacks and starts it.
  void LoadAndStartEngine(const std::wstring& folder);

  // Posted by the scan-and-kill worker when it ends.
  static constexpr UINT WM_SCAN_KILL_FINISHED = WM_USER + 100;

  HWND PluginList() const { return m_pluginList; }
  HWND RepairList() const { return m_repairList; }
  LONG UserStopped() const { return m_userStopped; }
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
