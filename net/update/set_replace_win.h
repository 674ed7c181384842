// Puts a checked set of new files in place of the old ones, all or nothing: each old file is moved aside, the
// new one moved in, and on any failure everything already done is moved back. Call with EngineFilesLock held.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace RezIru {

// A target that is in use (a loaded DLL, an open handle without write sharing) and differs from its new file.
constexpr HRESULT kTargetInUse = HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION);

struct Replacement {
  std::wstring staged;  // the new file, in the target's folder
  std::wstring target;
};

// A target equal to its new file (size and SHA-256) is left as it is, in use or not. On failure the old files
// are back in place, `failedPath` names the target that failed and the staged files are where they were.
HRESULT ReplaceFileSet(const std::vector<Replacement>& set, std::wstring& failedPath);

}  // namespace RezIru
