// Plug-in statistics: one GET per plug-in finding or clean-up result, queued and sent by one background worker
// through the proxy that pubconfig.ini configures, so that the engine's callbacks never wait for the network.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace RezIru {

class CStatistics {
public:
  // The process-wide object, made on first use. It is never destroyed: at exit its queue is emptied, while a
  // worker that is still sending keeps a valid object and lock until the process ends.
  static CStatistics& Instance();

  // Queues one GET of url and makes sure a worker runs. A worker that cannot be started leaves nothing behind;
  // the next Post tries again.
  void Post(const std::wstring& url);

  virtual ~CStatistics();

  // Tests only: how workers start (_beginthread's contract: -1 on failure), and a call at the end of each
  // worker, after it has let go of the queue. Null members mean the real thing / nothing.
  struct TestHooks {
    uintptr_t (*startThread)(void(__cdecl* body)(void*), void* argument);
    void (*workerEnded)();
  };
  void SetTestHooks(const TestHooks& hooks);

private:
  struct Entry {
    std::wstring url;
    DWORD timeoutMs;  // 0: the default of 10 s
  };

  CStatistics();
  CStatistics(const CStatistics&) = delete;
  CStatistics& operator=(const CStatistics&) = delete;

  static void __cdecl WorkerMain(void* self);
  static void EmptyQueueAtExit();
  void Drain();

  CRITICAL_SECTION m_lock;
  uintptr_t m_thread = 0;  // the running worker's handle; 0 when none runs
  std::vector<Entry> m_queue;
  TestHooks m_hooks = {};
};

// One GET of a plug-in report URL with the pubconfig.ini proxy settings of this moment. Blocks; the answer is
// neither read nor looked at.
void SendPluginReportUrl(const std::wstring& url, DWORD timeoutMs);

}  // namespace RezIru

// Reports a plug-in of the engine's: killed false when the engine has just rated it malicious, true when it
// reports the plug-in's clean-up result (whatever that is).
void ReportPluginEvent(int32_t pluginId, bool killed);
