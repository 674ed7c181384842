// Module and program paths: a module deeper than MAX_PATH comes back whole, a failure keeps its last error.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlwapi.h>

#include <cstdlib>
#include <string>

#include "support/win/handle_win.h"
#include "support/win/module_file_name_win.h"
#include "support/win/program_paths_win.h"
#include "tests/win/scratch_folder_win.h"

namespace {

using RezIru::FolderOfPath;
using RezIru::ModuleFileName;

// The probe library named by SUPPORT_PROBE_DLL, as a Windows path (a Unix path is reached through Z:).
std::wstring ProbeLibrary() {
  // A value that starts with '/' gets a Z: drive in front, and each '/' becomes a backslash. An
  // unset variable gives an empty path.
  const char* path = std::getenv("SUPPORT_PROBE_DLL");
  std::wstring out = path && path[0] == '/' ? L"Z:" : L"";
  for (const char* p = path ? path : ""; *p; ++p) out += *p == '/' ? L'\\' : static_cast<wchar_t>(*p);
  return out;
}

TEST(ModuleFileName, ALibraryDeeperThanMaxPathComesBackWhole) {
  test::ScratchFolder scratch(L"tessaro_module_");
  const std::wstring top = L"\\\\?\\" + scratch.Folder();
  // Declared after scratch, so it is destroyed first and the deep levels are removed before the
  // scratch folder's own clean-up runs.
  struct LongTree {  // the scratch folder's own clean-up cannot reach this deep
    std::wstring root;
    ~LongTree() { test::RemoveTree(root); }
  } tree{top};
  std::wstring folder = top, relative;
  for (int level = 0; level < 12; ++level) {  // about 400 characters below the scratch folder
    const std::wstring name = L"level_" + std::to_wstring(level) + L"_of_a_deep_folder_tree";
    folder += L"\\" + name;
    relative += L"\\" + name;
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr)) << GetLastError();
  }
  const std::wstring dll = folder + L"\\probe.dll";
  ASSERT_TRUE(CopyFileW(ProbeLibrary().c_str(), dll.c_str(), FALSE)) << GetLastError();
  {
    RezIru::ModuleHandle module(LoadLibraryW(dll.c_str()));
    ASSERT_TRUE(module) << GetLastError();
    const std::wstring path = ModuleFileName(module.get());
    const std::wstring tail = relative + L"\\probe.dll";
    // A length above MAX_PATH shows the name was not cut at the classic limit.
    ASSERT_GT(path.size(), static_cast<size_t>(MAX_PATH));
    ASSERT_GE(path.size(), tail.size());
    // Only the part built here is compared, ignoring case, so the form the loader gives the head
    // of the path does not matter.
    EXPECT_EQ(_wcsicmp(path.substr(path.size() - tail.size()).c_str(), tail.c_str()), 0) << path;
    // "probe.dll" is 9 characters, so dropping them leaves the folder with its trailing backslash.
    EXPECT_EQ(FolderOfPath(path), path.substr(0, path.size() - 9));
  }
}

TEST(ModuleFileName, AFailureIsEmptyAndKeepsItsLastError) {
  SetLastError(ERROR_SUCCESS);
  // No module is loaded at 0x10, so the lookup fails. The failure must give an empty string and
  // leave GetLastError at ERROR_MOD_NOT_FOUND rather than reset it.
  EXPECT_EQ(ModuleFileName(reinterpret_cast<HMODULE>(static_cast<ULONG_PTR>(0x10))), L"");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

TEST(ModuleFileName, FolderOfAPath) {
  const struct {
    const wchar_t* path;
    const wchar_t* folder;
  } rows[] = {
      {L"C:\\a\\b.exe", L"C:\\a\\"}, {L"C:\\b.exe", L"C:\\"}, {L"\\\\srv\\share\\b.exe", L"\\\\srv\\share\\"},
      {L"C:/a/b.exe", L"C:/a/"},     {L"b.exe", L""},        {L"", L""},
  };
  // The folder is everything up to and including the last '\\' or '/'. A bare name or an empty
  // path gives an empty folder.
  for (const auto& row : rows) EXPECT_EQ(FolderOfPath(row.path), row.folder) << row.path;
}

TEST(ProgramPaths, NameTheRunningProgramAndItsFolder) {
  const RezIru::ProgramPaths& paths = RezIru::GetProgramPaths();
  // The same address on both calls means one shared object is handed out, not a fresh copy.
  EXPECT_EQ(&paths, &RezIru::GetProgramPaths()) << "read once";
  EXPECT_EQ(_wcsicmp(PathFindFileNameW(paths.programFile.c_str()), L"support_win_test.exe"), 0)
      << paths.programFile;
  EXPECT_EQ(paths.programFolder + PathFindFileNameW(paths.programFile.c_str()), paths.programFile);
  EXPECT_NE(GetFileAttributesW(paths.programFile.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(GetFileAttributesW(paths.systemFolder.c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
  // rfind at position 0 is a prefix test: the system folder must start with the Windows folder.
  EXPECT_EQ(paths.systemFolder.rfind(paths.windowsFolder, 0), 0u) << paths.systemFolder;
  EXPECT_GE(paths.osVersion.dwMajorVersion, 5u);
}

}  // namespace
