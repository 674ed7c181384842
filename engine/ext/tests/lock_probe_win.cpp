// Linked only into vplugext_probe.dll, the tests' build of the companion: inside the locked section of every
// removal it counts the removals inside at once (in a shared mapping the test names in TESSARO_LOCK_PROBE) and
// holds the section open, so that two processes that started together overlap unless the lock keeps them apart.
#include <windows.h>

#include "engine/ext/removal_lock_win.h"

namespace {

struct Counters {
  volatile LONG inside;
  volatile LONG most;  // the most removals seen inside at once
};

void InsideLockedSection() {
  wchar_t name[128];
  DWORD length = GetEnvironmentVariableW(L"TESSARO_LOCK_PROBE", name, 128);
  if (length == 0 || length >= 128) return;
  HANDLE mapping = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, name);
  if (!mapping) return;
  auto* counters = static_cast<Counters*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(Counters)));
  if (counters) {
    LONG now = InterlockedIncrement(&counters->inside);
    for (LONG seen = counters->most; now > seen; seen = counters->most)
      if (InterlockedCompareExchange(&counters->most, now, seen) == seen) break;
    Sleep(500);  // the window another removal would fall into
    InterlockedDecrement(&counters->inside);
    UnmapViewOfFile(counters);
  }
  CloseHandle(mapping);
}

struct Install {
  Install() { vplug::g_removalLockedHook = InsideLockedSection; }
} install;

}  // namespace
