// The answer evaluator over any bytes, for one of several machines (chosen by the first byte). What an accepted
// answer promises the fetch that uses it: a lower-case MD5 that can name a cache file, a version the order can
// read, the chosen version among the known ones and the download path of that MD5. Anything else leaves the
// choice as it was. A broken promise aborts.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "sysfile/file_answer.h"
#include "sysfile/version_order.h"

namespace {

sysfile::SystemInventory Machine(uint8_t pick) {
  static const wchar_t* const kOs[] = {L"xp", L"win7", L"2003", L""};
  static const wchar_t* const kLanguage[] = {L"chs", L"enu", L"", L"chs"};
  static const wchar_t* const kServicePack[] = {L"sp3", L"sp0", L"sp1", L"sp2"};
  sysfile::SystemInventory inventory;
  inventory.os = kOs[pick & 3];
  inventory.language = kLanguage[(pick >> 2) & 3];
  inventory.servicePack = kServicePack[(pick >> 4) & 3];
  inventory.updates = {L"default", L"kb2618444"};
  if (pick & 0x40) inventory.updates.insert(L"package_for_kb2618444");
  if (pick & 0x80) inventory.updates.insert(L"");  // a name the evaluator must never treat as installed
  return inventory;
}

bool IsLowerMd5(const std::wstring& text) {
  if (!sysfile::IsMd5Hex(text)) return false;
  for (wchar_t c : text) {
    if (c >= L'A' && c <= L'F') return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
  sysfile::FileRecordChoice choice;
  choice.version = L"untouched";
  const int32_t code = sysfile::EvaluateFileAnswer(body, L"wininet.dll", Machine(data[0]), &choice);
  if (code == sysfile::kAnswerNothingApplies || code == sysfile::kAnswerFailed) {
    if (choice.version != L"untouched" || !choice.md5.empty() || !choice.knownVersions.empty()) std::abort();
    return 0;
  }
  if (code != sysfile::kAnswerChosen) std::abort();
  if (!IsLowerMd5(choice.md5) || !sysfile::IsWellFormedVersion(choice.version)) std::abort();
  if (choice.downloadUrl != L"/wfile/sys3_common/" + choice.md5) std::abort();
  bool known = false;
  for (const std::wstring& version : choice.knownVersions) {
    if (!sysfile::IsWellFormedVersion(version)) std::abort();
    known = known || version == choice.version;
  }
  if (!known) std::abort();
  return 0;
}
