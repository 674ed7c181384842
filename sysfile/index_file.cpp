/*
 * Builds the look-up keys and the byte form of the system file index. NormalizeIndexPath rewrites
 * a path below the Windows folder to "\systemroot\..." and lowers ASCII letters. IndexPathKey
 * takes the MD5 of that text as UTF-16LE. WriteIndex sorts the records and writes each distinct
 * key, followed by its content MD5, as one record.
 */
#include "sysfile/index_file.h"

#include <algorithm>
#include <cstring>

#include "support/digest/md5.h"

namespace sysfile {

namespace {

// Only A–Z change, so keys do not depend on the locale.
wchar_t AsciiLower(wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

bool AsciiEqualNoCase(const wchar_t* a, const wchar_t* b, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

void AppendUtf16Le(uint32_t unit, std::string* bytes) {
  bytes->push_back(static_cast<char>(unit & 0xFF));
  bytes->push_back(static_cast<char>((unit >> 8) & 0xFF));
}

}  // namespace

std::wstring NormalizeIndexPath(const std::wstring& path, const std::wstring& windowsFolder) {
  std::wstring folder = windowsFolder;
  while (!folder.empty() && folder.back() == L'\\') folder.pop_back();
  std::wstring result;
  // The folder counts only when a backslash follows it: "C:\WINDOWS2\x" is not below "C:\WINDOWS".
  if (!folder.empty() && path.size() > folder.size() && path[folder.size()] == L'\\' &&
      AsciiEqualNoCase(path.data(), folder.data(), folder.size())) {
    // With folder "C:\Windows", the path "C:\Windows\System32\x.dll" becomes
    // "\systemroot\system32\x.dll" after lowering.
    result = L"\\systemroot\\" + path.substr(folder.size() + 1);
  } else {
    result = path;
  }
  // Paths outside the folder are lowered as well.
  for (wchar_t& c : result) c = AsciiLower(c);
  return result;
}

RezIru::Md5Digest IndexPathKey(const std::wstring& normalisedPath) {
  std::string bytes;
  bytes.reserve(normalisedPath.size() * 2);
  for (wchar_t c : normalisedPath) {
    const uint32_t code = static_cast<uint32_t>(c);
    // With a 16-bit wchar_t this branch is never taken, and surrogates pass through unchanged.
    if (code > 0xFFFF) {  // only where wchar_t holds whole code points
      const uint32_t v = code - 0x10000;
      // For U+1F600, v = 0xF600, giving units 0xD83D and 0xDE00.
      AppendUtf16Le(0xD800 + ((v >> 10) & 0x3FF), &bytes);
      AppendUtf16Le(0xDC00 + (v & 0x3FF), &bytes);
    } else {
      AppendUtf16Le(code, &bytes);
    }
  }
  return RezIru::Md5Of(bytes.data(), bytes.size());
}

bool WriteIndex(std::vector<IndexRecord> records, std::string* bytes) {
  // Sorting by key and then by content puts repeats of one key next to each other.
  std::sort(records.begin(), records.end(), [](const IndexRecord& a, const IndexRecord& b) {
    return a.pathKey != b.pathKey ? a.pathKey < b.pathKey : a.contentMd5 < b.contentMd5;
  });
  std::string out;
  out.reserve(records.size() * kIndexRecordLength);
  for (size_t i = 0; i < records.size(); ++i) {
    // An exact duplicate is written once; the same key with different content fails the whole
    // write and leaves *bytes untouched.
    if (i > 0 && records[i].pathKey == records[i - 1].pathKey) {
      if (records[i].contentMd5 != records[i - 1].contentMd5) return false;
      continue;
    }
    out.append(reinterpret_cast<const char*>(records[i].pathKey.data()), records[i].pathKey.size());
    out.append(reinterpret_cast<const char*>(records[i].contentMd5.data()), records[i].contentMd5.size());
  }
  bytes->swap(out);
  return true;
}

}  // namespace sysfile
