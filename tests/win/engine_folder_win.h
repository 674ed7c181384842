// An engine folder as the program loads it: the build lays these out signed (bin/engine, bin/fakes/engine,
// bin/fakes/no_factory_engine), and tests copy them whole, since the load refuses a folder whose files do not
// match its signed manifest.
#pragma once

#include <windows.h>

#include <string>

namespace test {

constexpr const wchar_t* kEngineFolderFiles[] = {L"vplugeng.dll", L"vplugext.dll", L"data\\pluginlib.dat",
                                                 L"data\\manifest.txt", L"data\\manifest.sig"};

// Copies the engine folder `from` into `to` (both with a trailing backslash), making `to`'s data folder.
inline bool CopyEngineFolder(const std::wstring& from, const std::wstring& to) {
  CreateDirectoryW((to + L"data").c_str(), nullptr);
  for (const wchar_t* name : kEngineFolderFiles)
    if (!CopyFileW((from + name).c_str(), (to + name).c_str(), FALSE)) return false;
  return true;
}

}  // namespace test
