#include "net/statistics_win.h"

#include <process.h>

#include <cstdlib>

#include "net/report_servers.h"
#include "net/report_urls.h"
#include "support/win/section_lock_win.h"

namespace RezIru {

CStatistics& CStatistics::Instance() {
  static CStatistics* instance = [] {
    CStatistics* created = new CStatistics;
    atexit(&CStatistics::EmptyQueueAtExit);
    return created;
  }();
  return *instance;
}

CStatistics::CStatistics() { InitializeCriticalSection(&m_lock); }

CStatistics::~CStatistics() { DeleteCriticalSection(&m_lock); }

void CStatistics::SetTestHooks(const TestHooks& hooks) {
  SectionLock lock(&m_lock);
  m_hooks = hooks;
}

void CStatistics::Post(const std::wstring& url) {
  SectionLock lock(&m_lock);
  m_queue.push_back(Entry{url, 0});
  if (!m_thread) {
    uintptr_t thread =
        m_hooks.startThread ? m_hooks.startThread(&WorkerMain, this) : _beginthread(&WorkerMain, 0, this);
    if (thread != static_cast<uintptr_t>(-1) && thread != 0) m_thread = thread;
  }
}

void __cdecl CStatistics::WorkerMain(void* self) { static_cast<CStatistics*>(self)->Drain(); }

void CStatistics::Drain() {
  // Newest first; the lock is free while a report is on the wire, so reports can be queued meanwhile. The worker
  // says it is gone under the same lock that finds the queue empty, so a report posted after that starts another.
  void (*ended)() = nullptr;
  for (;;) {
    Entry entry{};
    {
      SectionLock lock(&m_lock);
      if (m_queue.empty()) {
        m_thread = 0;
        ended = m_hooks.workerEnded;
        break;
      }
      entry = std::move(m_queue.back());
      m_queue.pop_back();
    }
    SendPluginReportUrl(entry.url, entry.timeoutMs);
  }
  if (ended) ended();
}

void CStatistics::EmptyQueueAtExit() {
  // A worker still sending finishes that report (or is ended with the process) and finds nothing more to send.
  CStatistics& self = Instance();
  SectionLock lock(&self.m_lock);
  self.m_queue.clear();
}

}  // namespace RezIru

void ReportPluginEvent(int32_t pluginId, bool killed) {
  RezIru::CStatistics::Instance().Post(RezIru::PluginReportUrl(RezIru::PlugStatServer(), pluginId, killed));
}
