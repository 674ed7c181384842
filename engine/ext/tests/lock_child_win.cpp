// The second process of the lock test: loads the companion given, says it is ready, waits at the barrier and
// removes one class key. Exit code 0 when the removal succeeded.
//   vplugext_lock_child COMPANION READY_EVENT BARRIER_EVENT CLASS_KEY DLL_PATH
#include <windows.h>

#include "engine/ext/companion_api_win.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 6) return 2;
  HMODULE companion = LoadLibraryW(argv[1]);
  auto remove = companion ? reinterpret_cast<ExtQuarantineAndRemoveFn>(
                                reinterpret_cast<void*>(GetProcAddress(companion, "ExtQuarantineAndRemove")))
                          : nullptr;
  HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[2]);
  HANDLE barrier = OpenEventW(SYNCHRONIZE, FALSE, argv[3]);
  if (!remove || !ready || !barrier) return 3;
  SetEvent(ready);
  if (WaitForSingleObject(barrier, 60000) != WAIT_OBJECT_0) return 4;
  ExtRegistryItem item = {1, 0, argv[4], nullptr, TRUE};
  ExtRemoval removal = {sizeof(ExtRemoval), -43, L"Child", argv[5], TRUE, &item, 1, 0};
  ExtRemovalResult result = {};
  if (remove(&removal, &result) != S_OK) return 5;
  return result.result == 0 ? 0 : 6;
}
