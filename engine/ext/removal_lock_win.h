// One removal or restore at a time across engine objects and processes: the quarantine folder and the
// registry items are shared by all of them.
#pragma once

#include <windows.h>

#include "support/win/handle_win.h"

namespace vplug {

class RemovalLock {
public:
  RemovalLock() = default;
  RemovalLock(const RemovalLock&) = delete;
  RemovalLock& operator=(const RemovalLock&) = delete;
  ~RemovalLock();

  // Waits at most timeoutMs. A mutex abandoned by a process that ended while holding it counts as acquired:
  // every step leaves the quarantine consistent on disk, so there is nothing to recover.
  HRESULT Acquire(DWORD timeoutMs);

private:
  RezIru::KernelHandle m_mutex;
  bool m_held = false;
};

constexpr DWORD kRemovalLockTimeoutMs = 120 * 1000;

// Called by a removal right after it took the lock; null but in the tests' probe build of the companion
// (engine/ext/tests/lock_probe_win.cpp), which uses it to hold the locked section open and see who else is inside.
extern void (*g_removalLockedHook)();

}  // namespace vplug
