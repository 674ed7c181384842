// The quarantine's protection: a protected DACL (nothing inherited from above) with two inheritable ACEs,
// full control for Administrators and for SYSTEM. Written for any securable object by name, so that it can
// be checked where the platform keeps descriptors (Wine keeps them on registry keys, not on files).
#pragma once

#include <windows.h>
#include <aclapi.h>

#include <string>

namespace vplug {

// Full control in the object's own terms: FILE_ALL_ACCESS for files and folders, KEY_ALL_ACCESS for keys.
DWORD FullControlOf(SE_OBJECT_TYPE type);

// True when the object's DACL is exactly the protected Administrators + SYSTEM one.
bool HasAdminOnlyDacl(const std::wstring& name, SE_OBJECT_TYPE type);

// Sets that DACL unless the object has it already.
HRESULT ApplyAdminOnlyDacl(const std::wstring& name, SE_OBJECT_TYPE type);

}  // namespace vplug
