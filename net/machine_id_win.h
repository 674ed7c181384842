// The machine id: 16 bytes (a GUID) in the default value of HKLM\software\tamsu, made once per machine. The
// reports do not carry it.
#pragma once

#include <windows.h>

namespace RezIru {

// Keeps a REG_BINARY value as it is (S_OK, *id gets its first 16 bytes); replaces a missing value or one of
// another type by a new GUID (S_FALSE, *id is that GUID). Fails when the key cannot be opened or created, or the
// new value cannot be written.
HRESULT EnsureMachineId(GUID* id);

}  // namespace RezIru
