// The survey of a clean reference installation: the files the system-file repair examines, copied into a new
// set folder with the set's description and the FileVersion texts (see survey_set.h for the layout).
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sysfile/system_facts.h"

namespace sysfile {

struct SurveyResult {
  size_t written = 0;                  // files copied into the set
  std::vector<std::wstring> leftOut;   // one line each: "<path as listed>: <reason>"
};

// Writes the set for `facts` into `folder`, which must be new or empty: nothing that is already there is ever
// overwritten. A listed name is looked up as the file system resolves it ("msiexec.exe " finds msiexec.exe)
// and stored once, under the name the folder gives it, lower case; repeats of a path are skipped. Left out,
// with the reason: a missing file, a folder, no PE image, a PE of the other architecture, no version resource,
// no FileVersion text (of the last translation) a line can hold.
// Failures: the folder is not new or empty or cannot be made, the release is outside the file server's
// vocabulary, a copy or a write fails. *error then says what; the set may be incomplete.
HRESULT WriteSurveySet(const SystemFacts& facts, uint32_t browserLevel, const std::wstring& folder,
                       SurveyResult* result, std::wstring* error);

}  // namespace sysfile
