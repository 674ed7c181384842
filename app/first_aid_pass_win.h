// The first-aid pass: loads the plug-in engine, runs the repair sequence when the engine's pass begins, lists
// what the engine finds, asks it to clean the ticked plug-ins and closes the pass's Tools.log. It shows
// everything through an IPassView and keeps its rows as data; the view only draws them.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "app/engine_module_win.h"
#include "app/pass_view_win.h"
#include "engine/engine_api.h"
#include "net/update/update_host_win.h"
#include "repair/repair_sequence_win.h"
#include "support/win/handle_win.h"

// What an online pass runs before it loads the engine: the engine download (1 when the local set verifies
// afterwards). Tests replace it process-wide; null puts the real one back.
using EngineDownloadFn = int (*)(IUpdateHost& host);
void SetEngineDownloadForTest(EngineDownloadFn download);

// What an online pass runs at its end before the browser files: the indexed system file item, which examines
// this machine's system files and settings. Tests of the engine's pass replace it process-wide (the item has
// tests of its own and runs in the whole-program tests); null puts the real one back.
using SystemFileStepFn = void (*)(IRepairHost& host);
void SetSystemFileStepForTest(SystemFileStepFn step);

class CFirstAidPass {
public:
  // userStopped is the flag the finish dialog reads: set by Stop, cleared when an engine is about to start.
  CFirstAidPass(IPassView& view, volatile LONG& userStopped, const RepairSequenceParts& parts = RepairSequenceParts());

  // Before the worker starts (the view's thread): the pass may write, and has not finished.
  void Prepare();
  // The worker's body: loads the engine (from the program's folder offline, else from the user's application
  // data), hands it callback and starts it, waits for the engine's pass to finish, then tells the view.
  unsigned RunWorker(IEngineCallback* callback);
  // The worker could not start: nothing is left to wait for.
  void Abandon();

  // Asks the loaded engine to stop. False, doing nothing, before any engine was loaded.
  bool Stop();
  // Set once nothing of the pass is left to write to Tools.log (and while no pass runs).
  HANDLE WrittenEvent() const { return m_passWritten.get(); }
  // An exit that gave up waiting: true when the pass's Tools.log text still lacked its trailer (now it is closed
  // for the pass, which will not write it).
  bool TakeOpenLog() { return InterlockedExchange(&m_passLogOpen, 0) != 0; }

  // The engine's callbacks (its thread), forwarded by whatever object the engine was given.
  LONG OnScanBegin();
  LONG OnScanState(LONG status);
  LONG OnScanning(const wchar_t* item);
  LONG OnPluginFound(LONG number);
  LONG OnCleanResult(LONG number, LONG result);
  LONG OnScanFinished();

  // The repair sequence the pass runs when the engine's pass begins (tests replace it).
  using RepairSequenceFn = int (*)(IRepairHost& host, const RepairSequenceParts& parts);
  void SetRepairSequence(RepairSequenceFn run) { m_runRepairSequence = run; }

private:
  bool LoadAndStartEngine(const std::wstring& folder, IEngineCallback* callback);
  void Log(const std::wstring& message) { m_view.Log(message.c_str()); }

  IPassView& m_view;
  volatile LONG& m_userStopped;
  RepairSequenceParts m_parts;
  RepairSequenceFn m_runRepairSequence = &RunRepairSequence;

  IPluginEngine* volatile m_engine = nullptr;  // engine of the last successful load; never released
  CEngineModule* m_engineModule = nullptr;     // kept for the life of the process, as is the engine it makes

  // Two manual-reset events that the engine's thread sets in OnScanFinished: once Tools.log is written (nothing
  // of the pass is left to write after that), and on its return.
  RezIru::KernelHandle m_passWritten{CreateEventW(nullptr, TRUE, TRUE, nullptr)};
  RezIru::KernelHandle m_passFinished{CreateEventW(nullptr, TRUE, TRUE, nullptr)};
  volatile LONG m_passLogOpen = 0;  // the pass's Tools.log text still lacks its trailer

  // One per listed plug-in, in list order (engine thread only).
  struct PluginRow {
    LONG number;
    int listRow;
    int repairRow;  // -1 unless malicious
    bool settled;   // a malicious row's repair state is final
  };
  std::vector<PluginRow> m_rows;
};

// The engine's callback object for a first-aid pass: each slot handed to the pass. The main dialog is one (the
// engine is given the dialog); a pass without a window is given one of its own.
class CFirstAidCallbacks : public IEngineCallback {
public:
  explicit CFirstAidCallbacks(CFirstAidPass& pass) : m_pass(pass) {}

  LONG __stdcall OnScanBegin() override { return m_pass.OnScanBegin(); }
  LONG __stdcall OnScanState(LONG status) override { return m_pass.OnScanState(status); }
  LONG __stdcall OnScanning(DWORD_PTR, DWORD_PTR, const wchar_t* item) override { return m_pass.OnScanning(item); }
  LONG __stdcall OnPluginFound(LONG number) override { return m_pass.OnPluginFound(number); }
  LONG __stdcall Reserved4(DWORD_PTR) override { return 0; }
  LONG __stdcall Reserved5() override { return 0; }
  LONG __stdcall Reserved6() override { return 0; }
  LONG __stdcall Reserved7(DWORD_PTR, DWORD_PTR) override { return 0; }
  LONG __stdcall OnCleanResult(LONG number, LONG result) override { return m_pass.OnCleanResult(number, result); }
  LONG __stdcall OnScanFinished(DWORD_PTR) override { return m_pass.OnScanFinished(); }
  LONG __stdcall Reserved10(DWORD_PTR) override { return 0; }
  LONG __stdcall Reserved11() override { return 0; }

private:
  CFirstAidPass& m_pass;
};
