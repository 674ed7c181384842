/*
 * Reads the machine id from the default value of its key, creating the key when missing. A new
 * GUID is written only when that value is absent or not REG_BINARY. The first query asks only for
 * type and size; the second fetches the bytes into a buffer of that size.
 */
#include "net/machine_id_win.h"

#include <objbase.h>

#include <cstring>
#include <vector>

#include "net/vendor_keys_win.h"
#include "support/win/handle_win.h"
#include "support/win/result_win.h"

namespace RezIru {

HRESULT EnsureMachineId(GUID* id) {
  RegKey key;
  RETURN_IF_REG_FAILED(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kMachineIdKey, 0, nullptr, 0,
                                       KEY_READ | KEY_SET_VALUE | KEY_CREATE_SUB_KEY | kVendorKeyView, nullptr,
                                       key.put(), nullptr));
  DWORD type = 0, size = 0;
  if (RegQueryValueExW(key.get(), nullptr, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_BINARY) {
    std::vector<BYTE> bytes(size);
    GUID present = {};  // a shorter value leaves the rest zero
    // A 10-byte value fills the first 10 bytes and a 20-byte value gives its first 16. A zero-size
    // value still counts as kept and is not replaced.
    if (size && RegQueryValueExW(key.get(), nullptr, nullptr, &type, bytes.data(), &size) == ERROR_SUCCESS)
      memcpy(&present, bytes.data(), size < sizeof present ? size : sizeof present);
    *id = present;
    return S_OK;
  }
  GUID fresh = {};
  RETURN_IF_FAILED(CoCreateGuid(&fresh));
  RETURN_IF_REG_FAILED(
      RegSetValueExW(key.get(), nullptr, 0, REG_BINARY, reinterpret_cast<const BYTE*>(&fresh), sizeof fresh));
  *id = fresh;
  // S_FALSE tells the caller that the id was made just now.
  return S_FALSE;
}

}  // namespace RezIru
