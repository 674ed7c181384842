// The engine files are replaced and copied by one holder at a time: the first-aid pass's download, the offline
// kit and other processes of the same user may overlap.
#pragma once

#include <windows.h>

#include "support/win/handle_win.h"

namespace RezIru {

constexpr DWORD kEngineFilesLockWait = 5 * 60 * 1000;

class EngineFilesLock {
public:
  EngineFilesLock() : m_mutex(CreateMutexW(nullptr, FALSE, L"TessaroEngineFiles")) {
    if (!m_mutex) return;
    const DWORD wait = WaitForSingleObject(m_mutex.get(), kEngineFilesLockWait);
    // Abandoned: its holder died mid-way; the files are checked after every replacement anyway.
    m_held = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
  }
  EngineFilesLock(const EngineFilesLock&) = delete;
  EngineFilesLock& operator=(const EngineFilesLock&) = delete;
  ~EngineFilesLock() {
    if (m_held) ReleaseMutex(m_mutex.get());
  }
  bool Held() const { return m_held; }

private:
  KernelHandle m_mutex;
  bool m_held = false;
};

}  // namespace RezIru
