#include "engine/scan/server_path.h"

#include <cstring>

namespace vplug {
namespace {

bool IsBlank(Char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsAsciiLetter(Char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
Char LowerAscii(Char c) { return c >= 'A' && c <= 'Z' ? static_cast<Char>(c - 'A' + 'a') : c; }

// Whether units [begin, end) spell the ASCII word, ignoring the case of letters.
bool EqualsWord(const Char* begin, const Char* end, const char* word) {
  for (; *word; ++word, ++begin)
    if (begin == end || LowerAscii(*begin) != static_cast<Char>(*word)) return false;
  return begin == end;
}

bool StartsWith(const String& s, const char* prefix) {
  size_t i = 0;
  for (; prefix[i]; ++i)
    if (i >= s.size() || LowerAscii(s[i]) != static_cast<Char>(prefix[i])) return false;
  return true;
}

void TrimBlanks(const Char*& begin, const Char*& end) {
  while (begin < end && IsBlank(*begin)) ++begin;
  while (end > begin && IsBlank(end[-1])) --end;
}

// Extensions of files a browser loads or a hook starts: where an unquoted command line's program ends.
constexpr const char* kModuleExtensions[] = {".dll", ".ocx", ".exe", ".cpl", ".ax",  ".com",
                                             ".scr", ".sys", ".drv", ".tlb", ".bin"};

// Compares only the last few units, so that a long string of blanks costs linear time, not quadratic.
bool EndsWithModuleExtension(const Char* begin, const Char* end) {
  for (const char* ext : kModuleExtensions) {
    size_t length = std::strlen(ext);
    if (static_cast<size_t>(end - begin) > length && EqualsWord(end - length, end, ext)) return true;
  }
  return false;
}

// Names the Win32 layer turns into devices in any folder and with any extension ("C:\x\nul.dll" is NUL).
bool IsReservedDosName(const String& path) {
  const Char* pathEnd = path.data() + path.size();
  const Char* begin = pathEnd;
  while (begin > path.data() && begin[-1] != '\\' && begin[-1] != ':') --begin;
  const Char* end = begin;
  while (end < pathEnd && *end != '.') ++end;
  while (end > begin && end[-1] == ' ') --end;
  if (EqualsWord(begin, end, "con") || EqualsWord(begin, end, "prn") || EqualsWord(begin, end, "aux") ||
      EqualsWord(begin, end, "nul") || EqualsWord(begin, end, "conin$") || EqualsWord(begin, end, "conout$"))
    return true;
  return end - begin == 4 && (EqualsWord(begin, begin + 3, "com") || EqualsWord(begin, begin + 3, "lpt")) &&
         begin[3] >= '1' && begin[3] <= '9';
}

// "\\server\share\..." with the given offset of the server: a share named "pipe" is a named pipe.
PathForm ClassifyUnc(const String& path, size_t serverStart) {
  size_t shareStart = path.find('\\', serverStart);
  if (shareStart == String::npos) return PathForm::kUnc;
  ++shareStart;
  size_t shareEnd = path.find('\\', shareStart);
  if (shareEnd == String::npos) shareEnd = path.size();
  if (EqualsWord(path.data() + shareStart, path.data() + shareEnd, "pipe")) return PathForm::kDevice;
  return PathForm::kUnc;
}

}  // namespace

bool IsAbsoluteForm(PathForm form) {
  return form == PathForm::kDrive || form == PathForm::kUnc || form == PathForm::kLongDrive ||
         form == PathForm::kDevice;
}

String ExtractServerPath(const Char* units, size_t count, bool* hasArguments) {
  const Char* begin = units;
  const Char* end = units;
  while (end < units + count && *end != 0) ++end;
  TrimBlanks(begin, end);
  const Char* pathEnd = end;
  if (begin < end && *begin == '"') {
    ++begin;
    pathEnd = begin;
    while (pathEnd < end && *pathEnd != '"') ++pathEnd;
    const Char* rest = pathEnd < end ? pathEnd + 1 : end;
    if (hasArguments) *hasArguments = rest < end;  // the string was trimmed: anything after is not blank
    TrimBlanks(begin, pathEnd);
  } else {
    for (const Char* p = begin; p < end; ++p) {
      if (IsBlank(*p) && EndsWithModuleExtension(begin, p)) {
        pathEnd = p;
        break;
      }
    }
    if (hasArguments) *hasArguments = pathEnd < end;
  }
  String path(begin, pathEnd);
  if (!StartsWith(path, "\\\\?\\"))
    for (Char& c : path)
      if (c == '/') c = '\\';
  return path;
}

PathForm ClassifyPath(const String& path) {
  if (path.empty()) return PathForm::kEmpty;
  if (StartsWith(path, "\\\\?\\")) {
    if (StartsWith(path, "\\\\?\\unc\\")) return ClassifyUnc(path, 8);
    bool drive = path.size() >= 6 && IsAsciiLetter(path[4]) && path[5] == ':' &&
                 (path.size() == 6 || path[6] == '\\');
    return drive ? PathForm::kLongDrive : PathForm::kDevice;
  }
  // "\\.\" (and "\\." alone) is the device namespace: volumes, pipes, NUL, drivers.
  if (StartsWith(path, "\\\\.\\") || (path.size() == 3 && StartsWith(path, "\\\\.")))
    return PathForm::kDevice;
  PathForm form;
  if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\')
    return ClassifyUnc(path, 2);
  if (path[0] == '\\')
    form = PathForm::kRooted;
  else if (path.size() >= 2 && IsAsciiLetter(path[0]) && path[1] == ':')
    form = path.size() >= 3 && path[2] == '\\' ? PathForm::kDrive : PathForm::kDriveRelative;
  else
    form = PathForm::kRelative;
  return IsReservedDosName(path) ? PathForm::kDevice : form;
}

ServerPath NormaliseServerPath(const Char* units, size_t count) {
  ServerPath result;
  result.path = ExtractServerPath(units, count, &result.hasArguments);
  result.form = ClassifyPath(result.path);
  result.absolute = IsAbsoluteForm(result.form);
  return result;
}

}  // namespace vplug
