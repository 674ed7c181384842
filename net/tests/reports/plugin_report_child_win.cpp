// The second process of the system-proxy rows of the plug-in report test: WinINet reads the system's proxy
// settings once per process, so a row that changes them runs its report in a process started after the change.
// It sends one plug-in report to the report host given and waits for the worker to end. Exit code 0 then.
//   plugin_report_child REPORT_HOST PLUGIN_ID
#include <windows.h>

#include <cwchar>

#include "net/report_servers.h"
#include "net/statistics_win.h"

namespace {

HANDLE g_workerEnded = nullptr;

void WorkerEnded() { SetEvent(g_workerEnded); }

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) return 2;
  g_workerEnded = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (!g_workerEnded) return 3;
  RezIru::SetReportServersForTesting(nullptr, argv[1]);
  RezIru::CStatistics::Instance().SetTestHooks({nullptr, &WorkerEnded});
  ReportPluginEvent(static_cast<int32_t>(wcstol(argv[2], nullptr, 10)), false);
  return WaitForSingleObject(g_workerEnded, 60000) == WAIT_OBJECT_0 ? 0 : 4;
}
