// Byte copies of a DLL into and out of the quarantine, hashed as they are read. A DLL that a process has
// loaded cannot be deleted or written, but it can be read, so the quarantine always copies, never moves.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "support/digest/md5_digest.h"

namespace vplug {

struct FileFacts {
  uint64_t size = 0;
  RezIru::Md5Digest md5 = {};
};

// Which end of an operation is the DLL's own place, opened with the file-system redirection off when the DLL
// was registered in the 64-bit view (a 32-bit companion on 64-bit Windows then reaches the real System32).
// The quarantine's end is never redirected: it lies outside the system folder.
enum class DllEnd { kNone, kSource, kTarget };

// View 1 (64-bit): the DLL's path is read and written with the redirection off (fs_redirection_win.h).
inline bool DllNeedsNoRedirection(uint32_t view) { return view == 1; }

// S_OK and the facts when path names a regular file on a disk; S_FALSE when there is nothing there, or a
// folder, device or pipe; a failure when it exists but cannot be read.
HRESULT HashRegularFile(const std::wstring& path, FileFacts& facts, bool noRedirection = false);

// Copies a regular file to a new file (which must not exist yet), flushed to disk, with the facts of the
// bytes written. S_FALSE (nothing written) when from is not a regular file; on failure nothing is left at to.
// The dllEnd, when unredirected is set, is opened with the redirection off.
HRESULT CopyRegularFile(const std::wstring& from, const std::wstring& to, FileFacts& facts,
                        DllEnd dllEnd = DllEnd::kNone, bool unredirected = false);

}  // namespace vplug
