// Putting a quarantine entry back: the DLL at its path, its pending deletion cancelled, every saved key and
// value in its hive and view.
#pragma once

#include <windows.h>

namespace vplug {

// Refuses, changing nothing:
//   E_INVALIDARG                              an id with anything but A-Z a-z 0-9 '-' (or longer than 63)
//   HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)  no such entry
//   HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS)  the entry was restored already (a second restore is refused)
//   HRESULT_FROM_WIN32(ERROR_INVALID_DATA)    the manifest is missing, malformed, or names a file outside the
//                                             entry folder; or the pending-rename list is malformed
//   HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)  the DLL copy is missing
//   HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT)    the DLL copy's size or MD5 differs from the manifest
//   HRESULT_FROM_WIN32(ERROR_FILE_EXISTS)     another file (different bytes) lies at the DLL's path
// A failure while writing the registry returns its error; the entry is then not marked restored, and
// restoring it again writes the same keys and values.
HRESULT RestoreEntry(const wchar_t* entryId);

}  // namespace vplug
