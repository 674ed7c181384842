/*
 * Keeps a private Tessaro.exe under %TEMP% and records each folder and file it makes there, so the
 * destructor removes exactly those: the files in reverse, the program, then the folders in
 * reverse.
 */
#include "tests/e2e/program_copy_win.h"

#include "support/win/handle_win.h"
#include "tests/ui/ui_driver_win.h"

namespace test {

namespace {

}  // namespace

ProgramCopy::ProgramCopy(const wchar_t* name) {
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  m_folder = std::wstring(temp) + name + L"\\";
  // A folder that already existed is not recorded, so it is not removed.
  if (CreateDirectoryW(m_folder.c_str(), nullptr)) m_folders.push_back(m_folder);
  m_exe = m_folder + L"Tessaro.exe";
  m_ok = CopyFileW(ui::WindowsPath(ui::Env("TESSARO_EXE")).c_str(), m_exe.c_str(), FALSE) != FALSE;
}

ProgramCopy::~ProgramCopy() {
  for (auto it = m_files.rbegin(); it != m_files.rend(); ++it) DeleteFileW(it->c_str());
  DeleteFileW(m_exe.c_str());
  for (auto it = m_folders.rbegin(); it != m_folders.rend(); ++it) RemoveDirectoryW(it->c_str());
}

bool ProgramCopy::CopyIn(const std::wstring& from, const std::wstring& name) {
  std::wstring path = m_folder + name;
  // Each backslash marks a folder to make, parents first: engine\data\x.bin makes engine, then
  // engine\data.
  for (size_t slash = name.find(L'\\'); slash != std::wstring::npos; slash = name.find(L'\\', slash + 1)) {
    std::wstring sub = m_folder + name.substr(0, slash);
    if (CreateDirectoryW(sub.c_str(), nullptr)) m_folders.push_back(sub);
  }
  // The path is recorded before the copy, whether or not the copy succeeds.
  m_files.push_back(path);
  return CopyFileW(from.c_str(), path.c_str(), FALSE) != FALSE;
}

bool ProgramCopy::AddFile(const std::wstring& name) {
  std::wstring path = m_folder + name;
  // CREATE_ALWAYS leaves an empty file, cutting one already there to empty; only a file made is
  // recorded.
  RezIru::FileHandle f(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  if (!f) return false;
  m_files.push_back(path);
  return true;
}

bool ProgramCopy::InstallEngineFolder(const std::wstring& engineFolder) {
  std::wstring from = engineFolder;
  if (!from.empty() && from.back() != L'\\') from += L'\\';
  for (const wchar_t* name : kEngineFolderFiles)
    if (!CopyIn(from + name, name)) return false;
  return true;
}

std::wstring EngineFolderFromEnvironment() { return ui::WindowsPath(ui::Env("TESSARO_ENGINE_DIR")); }

}  // namespace test
