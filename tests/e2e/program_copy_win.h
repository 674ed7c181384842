// A private copy of Tessaro.exe in a folder of its own under %TEMP%, for tests that put files beside it (the
// offline marker, an engine folder). Everything it put there is removed when it goes.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "tests/win/engine_folder_win.h"

namespace test {

class ProgramCopy {
public:
  // Copies the program named by TESSARO_EXE into %TEMP%\<name>\Tessaro.exe.
  explicit ProgramCopy(const wchar_t* name);
  ~ProgramCopy();
  ProgramCopy(const ProgramCopy&) = delete;
  ProgramCopy& operator=(const ProgramCopy&) = delete;

  bool ok() const { return m_ok; }
  const std::wstring& exe() const { return m_exe; }
  const std::wstring& folder() const { return m_folder; }  // with a trailing backslash

  // Copies a file in under the given name (a relative path; its folders are made).
  bool CopyIn(const std::wstring& from, const std::wstring& name);
  // An empty file, such as "version.dat", which makes the program run offline.
  bool AddFile(const std::wstring& name);
  // Puts a signed engine folder beside the program, as the program finds it (kEngineFolderFiles).
  bool InstallEngineFolder(const std::wstring& engineFolder);

private:
  std::wstring m_folder, m_exe;
  std::vector<std::wstring> m_files, m_folders;  // in the order made; removed in reverse
  bool m_ok = false;
};

// The engine folder named by TESSARO_ENGINE_DIR as a Windows path: the scripted stand-in's folder
// (bin/fakes/engine) or the real engine's (bin/engine), whichever the test registration names.
std::wstring EngineFolderFromEnvironment();

}  // namespace test
