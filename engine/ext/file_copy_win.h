// Byte copies of a DLL into and out of the quarantine, hashed as they are read. A DLL that a process has
// loaded cannot be deleted or written, but it can be read, so the quarantine always copies, never moves.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "engine/digest/md5.h"

namespace vplug {

struct FileFacts {
  uint64_t size = 0;
  Md5Digest md5 = {};
};

// S_OK and the facts when path names a regular file on a disk; S_FALSE when there is nothing there, or a
// folder, device or pipe; a failure when it exists but cannot be read.
HRESULT HashRegularFile(const std::wstring& path, FileFacts& facts);

// Copies a regular file to a new file (which must not exist yet), flushed to disk, with the facts of the
// bytes written. S_FALSE (nothing written) when from is not a regular file; on failure nothing is left at to.
HRESULT CopyRegularFile(const std::wstring& from, const std::wstring& to, FileFacts& facts);

}  // namespace vplug
