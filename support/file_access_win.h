// Access lists of files and folders: the replacement of system files locks a recycled file against execution
// and opens a clean copy to everyone; the shared configuration folder is opened to the Users group.
#pragma once

#include <windows.h>

#include <cstddef>
#include <vector>

namespace RezIru {

enum class Trustee { Everyone, Users };  // S-1-1-0, S-1-5-32-545

struct AccessEntry {
  bool allow;         // access-allowed, else access-denied
  Trustee trustee;
  DWORD mask;
  BYTE inheritFlags;  // OBJECT_INHERIT_ACE, CONTAINER_INHERIT_ACE...
};

// An ACL holding the entries in the given order.
HRESULT BuildAccessList(const AccessEntry* entries, size_t count, std::vector<BYTE>* acl);

// The list SetFileAccess writes: Everyone allowed the allow mask (when not 0), then Everyone denied the deny
// mask (when not 0), without inheritance.
HRESULT BuildFileAccessList(DWORD allowMask, DWORD denyMask, std::vector<BYTE>* acl);

// Replaces every entry of the file's access list by that list. The present list must be readable.
HRESULT SetFileAccess(const wchar_t* path, DWORD allowMask, DWORD denyMask);

}  // namespace RezIru
