#include "sysfile/file_answer.h"

#include <new>

#include "support/json/tmjson.h"
#include "support/json/utf8.h"
#include "sysfile/lookup_names.h"
#include "sysfile/version_order.h"

namespace sysfile {

namespace {

wchar_t AsciiLower(wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

std::wstring AsciiLower(std::wstring text) {
  for (wchar_t& c : text) c = AsciiLower(c);
  return text;
}

bool EqualNoCase(const std::wstring& a, const std::wstring& b) { return AsciiLower(a) == AsciiLower(b); }

// Code unit for code unit: natively TmJson's text is char16_t, and a lone surrogate stays one unit either way.
std::wstring ToWide(const TmJson::String& text) { return std::wstring(text.begin(), text.end()); }

// One entry "update.os.lang.sp.branch>version>md5", split; false when it lacks a part or is malformed.
struct Entry {
  std::wstring update, key, version, md5;
  std::wstring os, language, servicePack, branch;
};

bool SplitEntry(const std::wstring& text, Entry* entry) {
  const size_t firstDot = text.find(L'.');
  if (firstDot == std::wstring::npos) return false;
  entry->update = text.substr(0, firstDot);
  const size_t keyEnd = text.find(L'>');
  if (keyEnd == std::wstring::npos) return false;
  const size_t versionEnd = text.find(L'>', keyEnd + 1);
  if (versionEnd == std::wstring::npos) return false;
  entry->key = text.substr(0, keyEnd);
  entry->version = text.substr(keyEnd + 1, versionEnd - keyEnd - 1);
  entry->md5 = text.substr(versionEnd + 1);
  // Malformed entries are skipped: a version the order cannot read, or an MD5 that cannot name a cache file.
  if (!IsWellFormedVersion(entry->version) || !IsMd5Hex(entry->md5)) return false;
  size_t dots[5];
  size_t found = 0, from = 0;
  while (found < 5) {
    const size_t dot = entry->key.find(L'.', from);
    if (dot == std::wstring::npos) break;
    dots[found++] = dot;
    from = dot + 1;
  }
  if (found < 4) return false;
  entry->os = entry->key.substr(dots[0] + 1, dots[1] - dots[0] - 1);
  entry->language = entry->key.substr(dots[1] + 1, dots[2] - dots[1] - 1);
  entry->servicePack = entry->key.substr(dots[2] + 1, dots[3] - dots[2] - 1);
  const size_t branchEnd = found == 5 ? dots[4] : entry->key.size();
  entry->branch = entry->key.substr(dots[3] + 1, branchEnd - dots[3] - 1);
  return true;
}

// An empty component fits every system.
bool Fits(const std::wstring& component, const std::wstring& ours) {
  return component.empty() || EqualNoCase(component, ours);
}

bool FitsSystem(const Entry& entry, const SystemInventory& inventory) {
  const std::wstring servicePack = EqualNoCase(entry.servicePack, L"rtm") ? std::wstring(L"sp0") : entry.servicePack;
  if (!Fits(entry.os, inventory.os) || !Fits(entry.language, inventory.language) ||
      !Fits(servicePack, inventory.servicePack)) {
    return false;
  }
  return entry.branch.empty() || EqualNoCase(entry.branch, L"gdr") || EqualNoCase(entry.branch, L"rtm");
}

// The key without the text from its last '.' on: update, os, language and service pack.
std::wstring Family(const std::wstring& key) {
  const size_t dot = key.rfind(L'.');
  return dot == std::wstring::npos ? key : key.substr(0, dot);
}

int32_t Evaluate(const std::string& body, const std::wstring& lookupName, const SystemInventory& inventory,
                 FileRecordChoice* choice) {
  if (body.size() > kMaxAnswerLength) return kAnswerFailed;
  // The answer is an array; the document model parses objects, so it is read as the member of a wrapper.
  const std::string wrapped = "{\"i\": " + body + "}";
  const TmJson::String text = TmJson::Utf8ToUtf16(wrapped.data(), wrapped.size());
  TmJson::Document document;
  if (!document.Parse(text.c_str())) return kAnswerFailed;
  static const TmJson::Char kMember[] = {'i', 0};
  if (!document.HasMember(kMember)) return kAnswerFailed;
  TmJson::Handle answer = document.Member(kMember);
  if (answer.Kind() != TmJson::kKindArray || answer.Count() <= 1) return kAnswerFailed;
  const int32_t count = answer.Count();

  const TmJson::String* name = answer.Element(0).AsString();
  if (name == nullptr || !EqualNoCase(ToWide(*name), lookupName)) return kAnswerNothingApplies;

  // Entries of one update come together; the installed answer is looked up once per run of one name. It starts
  // at "not installed", so that a first entry whose update name is empty is never taken.
  std::wstring lastUpdate;
  bool lastInstalled = false;
  bool haveChoice = false;
  Entry chosen;
  uint64_t chosenOrder = 0;
  for (int32_t i = 1; i < count; ++i) {
    const TmJson::String* element = answer.Element(i).AsString();
    if (element == nullptr) continue;
    Entry entry;
    const std::wstring wide = ToWide(*element);
    const size_t firstDot = wide.find(L'.');
    if (firstDot == std::wstring::npos) continue;
    const std::wstring update = wide.substr(0, firstDot);
    if (update != lastUpdate) {
      lastUpdate = update;
      // An empty name is no update: never installed, whatever the inventory holds.
      lastInstalled = !update.empty() && inventory.updates.count(update) != 0;
    }
    if (!lastInstalled) continue;
    if (!SplitEntry(wide, &entry) || !FitsSystem(entry, inventory)) continue;
    const uint64_t order = PackVersion(entry.version);
    if (!haveChoice || order > chosenOrder) {  // on equal versions the earlier entry stays
      chosen = entry;
      chosenOrder = order;
      haveChoice = true;
    }
  }
  if (!haveChoice) return kAnswerNothingApplies;

  FileRecordChoice result;
  const std::wstring family = Family(chosen.key);
  for (int32_t i = 1; i < count; ++i) {
    const TmJson::String* element = answer.Element(i).AsString();
    if (element == nullptr) continue;
    Entry entry;
    if (SplitEntry(ToWide(*element), &entry) && Family(entry.key) == family) {
      result.knownVersions.push_back(entry.version);
    }
  }
  result.version = chosen.version;
  // Lower case: the MD5 names the cache file, and one file must not hide under two names.
  result.md5 = AsciiLower(chosen.md5);
  result.downloadUrl = SysCommonUrlPath(result.md5);
  *choice = std::move(result);
  return kAnswerChosen;
}

}  // namespace

int32_t EvaluateFileAnswer(const std::string& body, const std::wstring& lookupName, const SystemInventory& inventory,
                           FileRecordChoice* choice) {
  try {
    return Evaluate(body, lookupName, inventory, choice);
  } catch (const std::bad_alloc&) {  // the conversions may run out of memory; nothing throws out of here
    return kAnswerFailed;
  }
}

}  // namespace sysfile
