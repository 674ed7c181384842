#include "net/statistics_win.h"

#include <process.h>

#include <cstdlib>

#include "net/report_servers.h"
#include "net/report_urls.h"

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
  EnterCriticalSection(&m_lock);
  m_hooks = hooks;
  LeaveCriticalSection(&m_lock);
}

void CStatistics::Post(const std::wstring& url) {
  EnterCriticalSection(&m_lock);
  m_queue.push_back(Entry{url, 0});
  if (!m_thread) {
    uintptr_t thread =
        m_hooks.startThread ? m_hooks.startThread(&WorkerMain, this) : _beginthread(&WorkerMain, 0, this);
    if (thread != static_cast<uintptr_t>(-1) && thread != 0) m_thread = thread;
  }
  LeaveCriticalSection(&m_lock);
}

void __cdecl CStatistics::WorkerMain(void* self) { static_cast<CStatistics*>(self)->Drain(); }

void CStatistics::Drain() {
  EnterCriticalSection(&m_lock);
  // Newest first; the lock is free while a report is on the wire, so reports can be queued meanwhile.
  while (!m_queue.empty()) {
    Entry entry = std::move(m_queue.back());
    m_queue.pop_back();
    LeaveCriticalSection(&m_lock);
    SendPluginReportUrl(entry.url, entry.timeoutMs);
    EnterCriticalSection(&m_lock);
  }
  m_thread = 0;
  void (*ended)() = m_hooks.workerEnded;
  LeaveCriticalSection(&m_lock);
  if (ended) ended();
}

void CStatistics::EmptyQueueAtExit() {
  // A worker still sending finishes that report (or is ended with the process) and finds nothing more to send.
  CStatistics& self = Instance();
  EnterCriticalSection(&self.m_lock);
  self.m_queue.clear();
  LeaveCriticalSection(&self.m_lock);
}

}  // namespace RezIru

void ReportPluginEvent(int32_t pluginId, bool killed) {
  RezIru::CStatistics::Instance().Post(RezIru::PluginReportUrl(RezIru::PlugStatServer(), pluginId, killed));
}
