#include "engine/ext/removal_lock_win.h"

#include "support/win/result_win.h"

namespace vplug {

void (*g_removalLockedHook)() = nullptr;

RemovalLock::~RemovalLock() {
  if (m_held) ReleaseMutex(m_mutex.get());
}

HRESULT RemovalLock::Acquire(DWORD timeoutMs) {
  // Global\ reaches every session; where it is refused (no rights to create global objects), the session's
  // own namespace still serialises the engines of this session.
  m_mutex.reset(CreateMutexW(nullptr, FALSE, L"Global\\TessaroVplugQuarantine"));
  if (!m_mutex) m_mutex.reset(CreateMutexW(nullptr, FALSE, L"TessaroVplugQuarantine"));
  RETURN_LAST_ERROR_IF_FALSE(m_mutex);
  switch (WaitForSingleObject(m_mutex.get(), timeoutMs)) {
    case WAIT_OBJECT_0:
    case WAIT_ABANDONED:
      m_held = true;
      return S_OK;
    case WAIT_TIMEOUT: return HRESULT_FROM_WIN32(ERROR_TIMEOUT);
    default: return RezIru::LastErrorResult();
  }
}

}  // namespace vplug
