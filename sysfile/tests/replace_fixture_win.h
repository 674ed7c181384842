// Test helpers of the replacement machinery: a file-operations recorder that can fail any call, the delayed
// moves Windows keeps in the registry (put back as they were when the helper goes), and a running program that
// holds its own image.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "sysfile/file_operations_win.h"
#include "sysfile/tests/fixture_path_win.h"
#include "tests/win/file_bytes_win.h"
#include "tests/win/file_tree_win.h"

namespace test {

struct FileCall {
  std::wstring op;
  std::wstring from;
  std::wstring to;
  DWORD flags = 0;
};

// Passes every call to the system's, recording it; fails (ERROR_ACCESS_DENIED) the call with index failAt and
// every call of the kind failOp. before/after run around the real call.
class RecordingFileOperations final : public sysfile::IFileOperations {
public:
  std::vector<FileCall> calls;
  int failAt = -1;
  std::wstring failOp;
  std::function<void(const FileCall&)> before;
  std::function<void(const FileCall&)> after;

  BOOL MoveFileEx(const wchar_t* from, const wchar_t* to, DWORD flags) override {
    return Run({L"MoveFileEx", from, to ? to : L"", flags}, FALSE,
               [&] { return sysfile::SystemFileOperations().MoveFileEx(from, to, flags); });
  }
  BOOL CopyFile(const wchar_t* from, const wchar_t* to, BOOL failIfExists) override {
    return Run({L"CopyFile", from, to, static_cast<DWORD>(failIfExists)}, FALSE,
               [&] { return sysfile::SystemFileOperations().CopyFile(from, to, failIfExists); });
  }
  BOOL DeleteFile(const wchar_t* path) override {
    return Run({L"DeleteFile", path, L"", 0}, FALSE, [&] { return sysfile::SystemFileOperations().DeleteFile(path); });
  }
  DWORD GetFileAttributes(const wchar_t* path) override {
    return Run({L"GetFileAttributes", path, L"", 0}, INVALID_FILE_ATTRIBUTES,
               [&] { return sysfile::SystemFileOperations().GetFileAttributes(path); });
  }
  BOOL SetFileAttributes(const wchar_t* path, DWORD attributes) override {
    return Run({L"SetFileAttributes", path, L"", attributes}, FALSE,
               [&] { return sysfile::SystemFileOperations().SetFileAttributes(path, attributes); });
  }
  BOOL CreateDirectory(const wchar_t* path) override {
    return Run({L"CreateDirectory", path, L"", 0}, FALSE,
               [&] { return sysfile::SystemFileOperations().CreateDirectory(path); });
  }

private:
  template <typename T, typename Real>
  T Run(const FileCall& call, T failed, Real real) {
    const int index = static_cast<int>(calls.size());
    calls.push_back(call);
    if (before) before(call);
    if (index == failAt || call.op == failOp) {
      SetLastError(ERROR_ACCESS_DENIED);
      return failed;
    }
    T result = real();
    DWORD error = GetLastError();
    if (after) after(call);
    SetLastError(error);
    return result;
  }
};

// Windows' list of moves at the next start (REG_MULTI_SZ, pairs of source and destination). The value is put
// back as it was when the object goes, so that a test's schedule never runs at the prefix's next start.
class PendingRenames {
public:
  PendingRenames() { m_saved = Read(&m_existed); }
  ~PendingRenames() { Restore(); }
  PendingRenames(const PendingRenames&) = delete;
  PendingRenames& operator=(const PendingRenames&) = delete;

  // The pairs added since the object was made, destination "" for a deletion.
  std::vector<std::pair<std::wstring, std::wstring>> Added() const {
    bool existed = false;
    std::vector<std::wstring> now = Read(&existed);
    std::vector<std::pair<std::wstring, std::wstring>> pairs;
    for (size_t i = m_saved.size(); i + 1 < now.size(); i += 2) pairs.emplace_back(now[i], now[i + 1]);
    return pairs;
  }

  void Restore() const {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
    if (!m_existed) {
      RegDeleteValueW(key, kValue);
    } else {
      std::wstring data;
      for (const std::wstring& s : m_saved) data.append(s).push_back(L'\0');
      data.push_back(L'\0');
      RegSetValueExW(key, kValue, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(data.data()),
                     static_cast<DWORD>(data.size() * sizeof(wchar_t)));
    }
    RegCloseKey(key);
  }

  // The strings of the value; empty strings (deletions) kept.
  static std::vector<std::wstring> Read(bool* existed) {
    std::vector<std::wstring> strings;
    *existed = false;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return strings;
    DWORD type = 0, length = 0;
    if (RegQueryValueExW(key, kValue, nullptr, &type, nullptr, &length) == ERROR_SUCCESS) {
      std::vector<wchar_t> data(length / sizeof(wchar_t) + 2, L'\0');
      if (RegQueryValueExW(key, kValue, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &length) ==
          ERROR_SUCCESS) {
        *existed = true;
        const size_t count = length / sizeof(wchar_t);
        // Pairs: each string ends at its NUL; the list ends at the data's end (a deletion's "" is a string too).
        for (size_t i = 0; i < count;) {
          std::wstring s(&data[i]);
          if (i + s.size() + 1 > count) break;
          strings.push_back(s);
          i += s.size() + 1;
        }
        if (strings.size() % 2) strings.pop_back();  // the list's closing NUL
      }
    }
    RegCloseKey(key);
    return strings;
  }

private:
  static constexpr const wchar_t* kKey = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
  static constexpr const wchar_t* kValue = L"PendingFileRenameOperations";
  std::vector<std::wstring> m_saved;
  bool m_existed = false;
};

// A copy of the idle program (SYSFILE_HOLDER_EXE) at a path, running: it keeps its own image mapped until its
// standard input ends, which happens when this object goes (or the test process ends).
class RunningHolder {
public:
  explicit RunningHolder(const std::wstring& image) : m_image(image) {
    if (!CopyFileW(FixturePath("SYSFILE_HOLDER_EXE").c_str(), image.c_str(), FALSE)) return;
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    if (!CreatePipe(&m_read, &m_write, &inherit, 0)) return;
    SetHandleInformation(m_write, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW si = {sizeof si};
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = m_read;
    PROCESS_INFORMATION pi = {};
    std::wstring commandLine = L"\"" + image + L"\"";
    // Without a console: a console child gets a conhost under Wine that keeps the test's output open.
    if (!CreateProcessW(image.c_str(), &commandLine[0], nullptr, nullptr, TRUE, DETACHED_PROCESS, nullptr, nullptr,
                        &si, &pi))
      return;
    CloseHandle(pi.hThread);
    m_process = pi.hProcess;
    WaitForInputIdle(m_process, 2000);
  }
  ~RunningHolder() {
    if (m_write) CloseHandle(m_write);
    if (m_process) {
      if (WaitForSingleObject(m_process, 5000) != WAIT_OBJECT_0) TerminateProcess(m_process, 1);
      CloseHandle(m_process);
    }
    if (m_read) CloseHandle(m_read);
  }
  RunningHolder(const RunningHolder&) = delete;
  RunningHolder& operator=(const RunningHolder&) = delete;

  bool Started() const { return m_process != nullptr; }
  DWORD Id() const { return m_process ? GetProcessId(m_process) : 0; }
  bool Running() const { return m_process && WaitForSingleObject(m_process, 0) == WAIT_TIMEOUT; }
  // Whether it ended, waiting up to a second; its exit code then.
  bool Ended(DWORD* code) const {
    if (!m_process || WaitForSingleObject(m_process, 1000) != WAIT_OBJECT_0) return false;
    return GetExitCodeProcess(m_process, code) != FALSE;
  }

private:
  std::wstring m_image;
  HANDLE m_read = nullptr, m_write = nullptr, m_process = nullptr;
};

// "\??\" + path: how the delayed moves name files.
inline std::wstring NtName(const std::wstring& path) { return L"\\??\\" + path; }

}  // namespace test
