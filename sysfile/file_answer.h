// The file server's answer about one system file, and the build chosen from it for this system.
// Portable: no Windows header. The body must have been verified against its signature before it gets here.
//
// Answer: a JSON array in UTF-8, element 0 the lookup name, then entries
//   update "." os "." language "." sp "." branch ">" version ">" md5
// e.g. "kb2618444.xp.chs.sp3.gdr>6.0.2900.6049>0123...cdef". Empty os, language or sp match every system.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sysfile/inventory.h"

namespace sysfile {

struct FileRecordChoice {
  std::wstring version;                    // as the server wrote it
  std::wstring md5;                        // 32 lower-case hex digits
  std::vector<std::wstring> knownVersions;  // versions of every well-formed entry of the chosen family
  std::wstring downloadUrl;                // "/wfile/sys3_common/" + md5
};

constexpr int32_t kAnswerChosen = 0;
constexpr int32_t kAnswerNothingApplies = 1;
constexpr int32_t kAnswerFailed = static_cast<int32_t>(0x80004005);  // E_FAIL

// Bodies above this are refused before the parse: real answers are a few KiB.
constexpr size_t kMaxAnswerLength = 1024 * 1024;

// 0 and the choice filled; 1 when the answer names another file or no entry fits; kAnswerFailed when the body
// is not a JSON array of more than one element (the caller retries). The choice is untouched unless 0.
int32_t EvaluateFileAnswer(const std::string& body, const std::wstring& lookupName, const SystemInventory& inventory,
                           FileRecordChoice* choice);

}  // namespace sysfile
