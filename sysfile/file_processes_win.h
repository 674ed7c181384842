// The processes that run a file: ended before the file is replaced, unless the file is a critical process.
#pragma once

#include <windows.h>

#include <string>

namespace sysfile {

constexpr HRESULT kNotCriticalProcess = static_cast<HRESULT>(0xA0012205);

// 0 and *entry (the table's name, e.g. L"winlogon.exe") when path is one of the critical system processes at
// its own place; else kNotCriticalProcess.
HRESULT FindCriticalProcess(const std::wstring& path, std::wstring* entry);
// Ends (exit code 0, up to 500 ms each) every process whose image is path, unless it is critical.
void TerminateFileProcesses(const std::wstring& path);

}  // namespace sysfile
