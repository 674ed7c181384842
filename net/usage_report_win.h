// Usage reports to the usage statistics server: one start report per process, one repair report per repair.
// Fire and forget: each goes out on a thread of its own, and every failure is silent.
#pragma once

#include <windows.h>

#include <string>

namespace RezIru {

// The process-wide report object: its constructor sends the start report. The program's one instance lives in a
// file linked into Tessaro.exe alone, so that test programs send none unless a test makes one.
class CUsageReport {
public:
  CUsageReport();
  CUsageReport(const CUsageReport&) = delete;
  CUsageReport& operator=(const CUsageReport&) = delete;
  ~CUsageReport() = default;  // releases its strings, nothing else

private:
  std::wstring m_productName;
  GUID m_machineId = {};
};

// 1 when the vendor's antivirus product is installed: "Install Path" of HKLM\SOFTWARE\VlQA (32-bit view) names a
// folder that holds "vlqa.exe"; else 0.
int AntivirusPresent();

// One GET of a usage report URL: "Connection: Close", 20 s to connect, 5 s to receive, the status read and
// ignored. Blocks; the report threads call it.
void SendUsageReportUrl(const std::wstring& url);

}  // namespace RezIru

// Reports a repair named by text ("DisableCMD", "GameFix:" + file name, "SysFix001:" + path...). Makes sure the
// machine id exists on the calling thread, then sends on a thread of its own.
void ReportRepair(const wchar_t* text);
