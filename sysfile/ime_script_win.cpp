/*
 * Writes a registry script into a newly created file, runs the system registry editor on it
 * silently, waits for it and deletes the file. ImportRegistryScript picks the parent folder and
 * opens the script folder through OpenTrustedFolder. It then calls CreateScript and RunRegedit in
 * that order and deletes the script whatever RunRegedit returned. EmbeddedImeScript supplies the
 * bytes from the program's own resources. The only shared state is the process-wide name counter.
 */
#include "sysfile/ime_script_win.h"

#include "support/win/folders_win.h"
#include "support/win/handle_win.h"
#include "support/win/program_folder_win.h"
#include "support/win/result_win.h"

namespace sysfile {
namespace {

// Only clashes with names that already exist use up attempts; after 100 clashes the call gives up
// with ERROR_FILE_EXISTS.
constexpr int kNameAttempts = 100;

// A new file that nobody else made: CREATE_NEW under a name of this process, this moment and a counter.
HRESULT CreateScript(const std::wstring& folder, const std::string& bytes, std::wstring* path) {
  // Incremented with InterlockedIncrement, so two threads in the same tick still draw different
  // numbers.
  static LONG counter = 0;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    // Process 4120, tick 987654 and counter 3 give "IMEFIX-4120-987654-3.REG", appended to folder
    // with no separator added.
    const std::wstring candidate = folder + L"IMEFIX-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                                   std::to_wstring(GetTickCount()) + L"-" +
                                   std::to_wstring(InterlockedIncrement(&counter)) + L".REG";
    RezIru::FileHandle file(
        CreateFileW(candidate.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
      // Only a name clash tries another name; any other failure is returned at once.
      if (GetLastError() == ERROR_FILE_EXISTS) continue;
      return RezIru::LastErrorResult();
    }
    DWORD written = 0;
    // Empty bytes skip WriteFile and leave an empty file; a short write counts as a failure.
    const bool done = bytes.empty() || (WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()),
                                                  &written, nullptr) &&
                                        written == bytes.size());
    const HRESULT hr = done ? S_OK : RezIru::LastErrorResult();
    // Closed before deletion or before the path is handed on, since share mode 0 would keep
    // regedit from opening it.
    file.reset();
    if (FAILED(hr)) {
      // A partly written script is removed, so it is never imported.
      DeleteFileW(candidate.c_str());
      return hr;
    }
    *path = candidate;
    return S_OK;
  }
  return HRESULT_FROM_WIN32(ERROR_FILE_EXISTS);
}

HRESULT RunRegedit(const std::wstring& windowsFolder, const std::wstring& script, DWORD waitMs) {
  const std::wstring program = windowsFolder + L"\\regedit.exe";
  // Both paths are quoted so that spaces survive; CreateProcessW may modify the command buffer,
  // hence the mutable string.
  std::wstring command = L"\"" + program + L"\" /s \"" + script + L"\"";
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION info = {};
  RETURN_LAST_ERROR_IF_FALSE(CreateProcessW(program.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr,
                                            windowsFolder.c_str(), &startup, &info));
  // Wrapping both handles closes them on every return path.
  RezIru::KernelHandle process(info.hProcess), thread(info.hThread);
  if (WaitForSingleObject(process.get(), waitMs) != WAIT_OBJECT_0) {
    // Ended before the script goes: an import still running when the file is deleted would be half done.
    TerminateProcess(process.get(), 1);
    // Waits a second time so the process has ended before the caller deletes the script.
    WaitForSingleObject(process.get(), waitMs);
    return HRESULT_FROM_WIN32(WAIT_TIMEOUT);
  }
  DWORD code = 1;
  RETURN_LAST_ERROR_IF_FALSE(GetExitCodeProcess(process.get(), &code));
  // Any nonzero exit code becomes E_FAIL.
  return code == 0 ? S_OK : E_FAIL;
}

}  // namespace

std::string EmbeddedImeScript() {
  HMODULE self = GetModuleHandleW(nullptr);
  HRSRC found = FindResourceW(self, MAKEINTRESOURCEW(232), L"bin");
  // A missing resource, a failed load or a zero size all yield an empty string.
  if (!found) return std::string();
  HGLOBAL loaded = LoadResource(self, found);
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  const DWORD length = SizeofResource(self, found);
  if (!bytes || length == 0) return std::string();
  return std::string(static_cast<const char*>(bytes), length);
}

HRESULT ImportRegistryScript(const std::string& bytes, const std::wstring& windowsFolder,
                             const std::wstring& dataFolder, DWORD waitMs) {
  const std::wstring parent = dataFolder.empty() ? RezIru::CommonAppDataFolder() : dataFolder;
  // With dataFolder empty and no all-users folder found, nothing is written.
  if (parent.empty()) return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
  std::wstring folder, script;
  RETURN_IF_FAILED(RezIru::OpenTrustedFolder(parent, kScriptFolderName, RezIru::FolderReaders::kNobody,
                                             RezIru::FileSystemSecurity(), folder));
  RETURN_IF_FAILED(CreateScript(folder, bytes, &script));
  const HRESULT hr = RunRegedit(windowsFolder, script, waitMs);
  // Deleted after timeouts and failed imports too; RunRegedit has already made sure regedit ended.
  DeleteFileW(script.c_str());
  return hr;
}

}  // namespace sysfile
