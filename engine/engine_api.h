// The plug-in engine's binary interface, shared by Tessaro.exe and the engine DLL ("vplugeng.dll").
//
// Plain abstract classes: no base and no virtual destructor (either would shift every slot), __stdcall on every
// operation (mingw's default for members on i686 is thiscall). The slot order is the interface.
//
// Contract that the program relies on and the engine keeps:
// - The export "f" takes the interface version kEngineInterfaceVersion (3); any other value returns null with a
//   last error that says why (ERROR_REVISION_MISMATCH).
// - OnScanFinished comes exactly once after every successful Start, whatever happens (stop, scan error, no
//   plug-ins). After Stop the engine skips OnScanState 0 and cleans nothing.
// - Stop only sets a flag and returns; it may be called from the dialog thread while the engine waits in a
//   callback, and from inside a callback.
// - The engine holds no lock across a callback (the program calls GetPluginInfo inside OnPluginFound and
//   CleanPlugins inside OnScanState 0), copies the number array it is given and refuses a count outside
//   0..kMaxCleanCount.
// - The plug-in number is the plug-in's identity in the engine's library: a known plug-in registered in two
//   places has one number, and both rows get its clean-up state. A plug-in the library does not know gets a
//   negative number unique within the process. CleanPlugins refuses numbers this engine object did not report.
// - Callbacks come on one engine thread, which is a single-threaded COM apartment.
#pragma once

#include <windows.h>

#include <cstddef>

constexpr int kEngineInterfaceVersion = 3;
constexpr LONG kMaxCleanCount = 1024;

// OnScanState codes.
constexpr LONG kScanProgress = static_cast<LONG>(0x80000005);
constexpr LONG kScanComplete = 0;

// OnCleanResult codes.
constexpr LONG kCleanRemoved = 0;
constexpr LONG kCleanNeedsRestart = static_cast<LONG>(0x8000000A);
constexpr LONG kCleanNeedsSpecialTool = static_cast<LONG>(0x8000000D);

// What the engine knows of one plug-in; owned by the engine from GetPluginInfo until ReleasePluginInfo.
// On i686 this is the engine's 32-bit layout byte for byte; on x86-64 the same fields in their natural layout.
// String fields may be null.
struct PluginInfo {
  DWORD reserved0;
  DWORD level;  // safety level; above kMaliciousLevel means malicious
  DWORD reserved8[3];
  const wchar_t* name;
  const wchar_t* maker;
  const wchar_t* type;
  const wchar_t* path;
  const wchar_t* description;
};
constexpr DWORD kMaliciousLevel = 3;

#if defined(__i386__)
static_assert(offsetof(PluginInfo, level) == 4, "engine layout");
static_assert(offsetof(PluginInfo, name) == 20, "engine layout");
static_assert(offsetof(PluginInfo, maker) == 24, "engine layout");
static_assert(offsetof(PluginInfo, type) == 28, "engine layout");
static_assert(offsetof(PluginInfo, path) == 32, "engine layout");
static_assert(offsetof(PluginInfo, description) == 36, "engine layout");
static_assert(sizeof(PluginInfo) == 40, "engine layout");
#endif

// Implemented by the program (the main dialog); every operation returns 0.
struct IEngineCallback {
  virtual LONG __stdcall OnScanBegin() = 0;                                           // slot 0
  virtual LONG __stdcall OnScanState(LONG status) = 0;                                // slot 1
  virtual LONG __stdcall OnScanning(DWORD_PTR, DWORD_PTR, const wchar_t* item) = 0;   // slot 2
  virtual LONG __stdcall OnPluginFound(LONG number) = 0;                              // slot 3
  virtual LONG __stdcall Reserved4(DWORD_PTR) = 0;                                    // slot 4
  virtual LONG __stdcall Reserved5() = 0;                                             // slot 5
  virtual LONG __stdcall Reserved6() = 0;                                             // slot 6
  virtual LONG __stdcall Reserved7(DWORD_PTR, DWORD_PTR) = 0;                         // slot 7
  virtual LONG __stdcall OnCleanResult(LONG number, LONG result) = 0;                 // slot 8
  virtual LONG __stdcall OnScanFinished(DWORD_PTR) = 0;                               // slot 9
  virtual LONG __stdcall Reserved10(DWORD_PTR) = 0;                                   // slot 10
  virtual LONG __stdcall Reserved11() = 0;                                            // slot 11
};

// The engine object that "f" returns; negative results are failures. The program calls slots 0, 3, 5, 9, 10
// and 11; the others are the engine's own, for its tests and tools.
struct IPluginEngine {
  virtual HRESULT __stdcall SetCallback(IEngineCallback* callback, DWORD_PTR reserved) = 0;  // slot 0
  // Stops a running pass, waits for the engine's thread to end and lets go of the companion DLL, so that the
  // module can be unloaded. The object refuses every later call. Refused on the engine's own thread.
  virtual HRESULT __stdcall Shutdown() = 0;                                                  // slot 1
  // The loaded library's format version and entry count.
  virtual HRESULT __stdcall GetLibraryInfo(DWORD* formatVersion, DWORD* entryCount) = 0;     // slot 2
  virtual HRESULT __stdcall Start(DWORD_PTR reserved) = 0;                                   // slot 3
  // Waits until the pass has called OnScanFinished: S_OK, or S_FALSE when the time ran out first.
  virtual HRESULT __stdcall WaitForFinish(DWORD milliseconds) = 0;                           // slot 4
  virtual HRESULT __stdcall Stop() = 0;                                                      // slot 5
  // How many registrations the last scan found for a plug-in number (0 for one it did not report).
  virtual HRESULT __stdcall GetRegistrationCount(LONG number, DWORD* count) = 0;             // slot 6
  // The quarantine entry that the clean-up of a plug-in number wrote ("" when none), copied into buffer
  // (count in code units, terminator included). With several DLLs for one number, the first entry.
  virtual HRESULT __stdcall GetQuarantineEntry(LONG number, wchar_t* buffer, DWORD count) = 0;  // slot 7
  virtual HRESULT __stdcall Reserved8() = 0;                                                 // slot 8: E_NOTIMPL
  virtual HRESULT __stdcall GetPluginInfo(LONG number, PluginInfo** info) = 0;               // slot 9
  virtual HRESULT __stdcall ReleasePluginInfo(PluginInfo* info) = 0;                         // slot 10
  virtual HRESULT __stdcall CleanPlugins(LONG count, const LONG* numbers, DWORD_PTR reserved) = 0;  // slot 11
};

// The factory, exported undecorated as "f".
using EngineFactory = IPluginEngine*(__stdcall*)(int version);
