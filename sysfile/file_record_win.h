// One question to the file server: which clean build of a system file fits this machine. The answer is only
// read once its detached signature has verified against the build's trusted keys.
#pragma once

#include <windows.h>

#include <string>

#include "sysfile/file_answer.h"
#include "sysfile/system_facts.h"

namespace sysfile {

// Results besides failures.
constexpr HRESULT kRecordChosen = 0;
constexpr HRESULT kNothingApplies = 1;  // no record (404, 403), another file's answer, or no entry fits

// An answer refused before it was read: its signature is missing (404 or 403 on ".json.sig") or does not
// verify against a trusted key. Both are retried like an answer that cannot be evaluated.
constexpr HRESULT kAnswerNotSigned = TRUST_E_NOSIGNATURE;
constexpr HRESULT kAnswerNotVerified = TRUST_E_BAD_DIGEST;

// The file server's path of the answer for path's file name as this build asks for it.
std::wstring AnswerUrlPath(const std::wstring& path);

// Asks the file server about the file at path (only its name counts): downloads "<lookup name>.json" and its
// ".json.sig", verifies, evaluates against the inventory collected from facts. Up to 3 attempts; a 404 or 403
// on the answer ends with kNothingApplies at once, an evaluation result of 0 or 1 ends with that; any other
// failure starts the next attempt, and after the third its code is returned. *choice is set only on 0.
HRESULT QueryFileRecord(const SystemFacts& facts, const std::wstring& path, FileRecordChoice* choice);

}  // namespace sysfile
