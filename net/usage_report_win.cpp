/*
 * Builds usage reports and sends each one on a thread of its own. A heap ReportJob carries copies
 * of every string a report needs, so the caller's buffers may go away at once. StartReportThread
 * hands ownership of the job to the new thread, which frees it after SendUsageReportUrl returns.
 * When no thread can be made, the job is freed and that report is silently dropped. The
 * CUsageReport constructor builds the start report and ReportRepair builds a repair report; both
 * first call EnsureMachineId on the calling thread.
 */
#include "net/usage_report_win.h"

#include <shlwapi.h>

#include <memory>

#include "net/machine_id_win.h"
#include "net/registry_text_win.h"
#include "net/report_servers.h"
#include "net/report_urls.h"
#include "net/vendor_keys_win.h"
#include "support/win/handle_win.h"

namespace RezIru {
namespace {

// What one report thread owns: copies of every string it needs.
struct ReportJob {
  // True picks the start report URL; false picks the repair URL built from text.
  bool start = false;
  std::wstring host;
  std::wstring product;
  std::wstring text;  // the repair text
};

DWORD WINAPI ReportThread(void* parameter) {
  // Taking ownership first thing means the job is freed on every path out of the thread.
  std::unique_ptr<ReportJob> job(static_cast<ReportJob*>(parameter));
  // AntivirusPresent runs here, on the report thread, and only for the start report.
  SendUsageReportUrl(job->start ? StartReportUrl(job->host, job->product, AntivirusPresent())
                                : RepairReportUrl(job->host, job->product, job->text));
  return 0;
}

void StartReportThread(std::unique_ptr<ReportJob> job) {
  // The thread may already be running before release; that is harmless, because release only drops
  // this pointer and never frees it.
  KernelHandle thread(CreateThread(nullptr, 0, ReportThread, job.get(), 0, nullptr));
  // Closing the handle when thread leaves scope does not stop the thread.
  if (!thread) return;  // the report is dropped with its job
  job.release();        // the thread owns it now
}

}  // namespace

CUsageReport::CUsageReport() : m_productName(kReportProductName) {
  EnsureMachineId(&m_machineId);
  std::unique_ptr<ReportJob> job(new ReportJob);
  job->start = true;
  job->host = UsageServer();
  job->product = m_productName;
  StartReportThread(std::move(job));
}

// Example: "Install Path" C:\Av becomes C:\Av\vlqa.exe. When the appended path would exceed
// MAX_PATH, PathAppendW fails and the result is 0.
int AntivirusPresent() {
  wchar_t path[MAX_PATH] = {};
  if (!ReadRegistryText(HKEY_LOCAL_MACHINE, kVendorInstallKey, kVendorKeyView, L"Install Path", path, MAX_PATH))
    return 0;
  return PathAppendW(path, L"vlqa.exe") && PathFileExistsW(path) ? 1 : 0;
}

}  // namespace RezIru

// A null text sends nothing; the GUID is only filled so the machine id exists, then discarded.
void ReportRepair(const wchar_t* text) {
  if (!text) return;
  GUID id;
  RezIru::EnsureMachineId(&id);
  std::unique_ptr<RezIru::ReportJob> job(new RezIru::ReportJob);
  job->host = RezIru::UsageServer();
  job->product = RezIru::kReportProductName;
  job->text = text;
  RezIru::StartReportThread(std::move(job));
}
