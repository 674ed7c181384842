// The plug-in engine's object, as the program calls it. Slot order is the engine's binary interface: plain
// abstract class, no base, no virtual destructor (either would shift every slot), __stdcall throughout.
#pragma once

#include <windows.h>

struct IEngineCallback;
struct PluginInfo;

struct IPluginEngine {
  virtual HRESULT __stdcall SetCallback(IEngineCallback* callback, DWORD_PTR reserved) = 0;  // slot 0
  virtual HRESULT __stdcall Reserved1() = 0;
  virtual HRESULT __stdcall Reserved2() = 0;
  virtual HRESULT __stdcall Start(DWORD_PTR reserved) = 0;  // slot 3
  virtual HRESULT __stdcall Reserved4() = 0;
  virtual HRESULT __stdcall Stop() = 0;  // slot 5
  virtual HRESULT __stdcall Reserved6() = 0;
  virtual HRESULT __stdcall Reserved7() = 0;
  virtual HRESULT __stdcall Reserved8() = 0;
  virtual HRESULT __stdcall GetPluginInfo(LONG number, PluginInfo** info) = 0;  // slot 9
  virtual HRESULT __stdcall ReleasePluginInfo(PluginInfo* info) = 0;            // slot 10
  virtual HRESULT __stdcall CleanPlugins(LONG count, const LONG* numbers, DWORD_PTR reserved) = 0;  // slot 11
};
