/*
 * Turns the system facts into the survey set's rules: which files to examine and where each goes
 * in the set. It also builds the set.txt text and checks which version texts may be stored.
 * ListSurveyEntries fails when the system folder or a browser folder is not where the layout needs
 * it. DescribeSet fails when the release, language or service pack is outside the server's
 * vocabulary. SetFilePath and IsStorableVersionText are plain text rules used by the writer.
 */
#include "sysfile/survey_set.h"

#include <string>

#include "sysfile/inventory.h"
#include "sysfile/name_lists.h"

namespace sysfile {
namespace {

wchar_t AsciiLower(wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

std::wstring AsciiLower(std::wstring text) {
  for (wchar_t& c : text) c = AsciiLower(c);
  return text;
}

bool StartsWithFolder(const std::wstring& path, const std::wstring& folder) {
  // The path must be longer than the folder and have a backslash right after it, so "C:\WINDOWS"
  // is not below itself and "C:\WINDOWSX\a" is not below "C:\WINDOWS"; the comparison ignores
  // ASCII case.
  if (folder.empty() || path.size() <= folder.size() || path[folder.size()] != L'\\') return false;
  return AsciiLower(path.substr(0, folder.size())) == AsciiLower(folder);
}

// Widens each byte to one code unit; it is used here only on digit text from std::to_string.
std::wstring Widen(const std::string& text) { return std::wstring(text.begin(), text.end()); }

}  // namespace

bool ListSurveyEntries(const SystemFacts& facts, std::vector<SurveyEntry>* entries, std::wstring* problem) {
  if (!StartsWithFolder(facts.systemFolder, facts.windowsFolder)) {
    *problem = L"the system folder " + facts.systemFolder + L" is not below the Windows folder " + facts.windowsFolder;
    return false;
  }
  // Example: "C:\WINDOWS\system32" below "C:\WINDOWS" gives "system32", the part after the
  // separating backslash, in lower case.
  const std::wstring system = AsciiLower(facts.systemFolder.substr(facts.windowsFolder.size() + 1));
  const std::wstring drivers = facts.systemFolder + L"\\drivers";
  std::vector<SurveyEntry> out;
  for (const wchar_t* name : SystemFolderNames()) out.push_back({facts.systemFolder, name, system});
  for (const wchar_t* name : DriverFolderNames()) out.push_back({drivers, name, system + L"\\drivers"});
  for (const wchar_t* name : WindowsFolderNames()) out.push_back({facts.windowsFolder, name, L""});
  // The browser list names its folder in kernel form: "\SystemRoot" is the Windows folder.
  static const wchar_t kSystemRoot[] = L"\\SystemRoot";
  for (const BrowserFile& file : BrowserFiles()) {
    std::wstring below = file.folder;
    if (!StartsWithFolder(below, kSystemRoot)) {
      *problem = L"the browser folder " + below + L" is not below \\SystemRoot";
      return false;
    }
    // sizeof counts the terminator, giving 12, which is one past the 11 characters of
    // "\SystemRoot"; this also skips the backslash that StartsWithFolder required. Example:
    // "\SystemRoot\system32" becomes "system32".
    below = below.substr(sizeof kSystemRoot / sizeof kSystemRoot[0]);  // past "\SystemRoot\"
    out.push_back({facts.windowsFolder + L"\\" + below, file.name, AsciiLower(below)});
  }
  *entries = std::move(out);
  return true;
}

std::wstring SetFilePath(const std::wstring& setFolder, const std::wstring& fileName) {
  // Example: ("system32", "MSgina.dll") gives "default\gdr\system32\msgina.dll", and an empty
  // setFolder gives "default\gdr\<name>".
  return AsciiLower(L"default\\gdr\\" + (setFolder.empty() ? fileName : setFolder + L"\\" + fileName));
}

bool DescribeSet(const SystemFacts& facts, uint32_t browserLevel, std::string* text, std::wstring* problem) {
  const std::string release = std::to_string(facts.major) + "." + std::to_string(facts.minor);
  // An empty name from OsName or LanguageName is treated as outside the vocabulary, and the set is
  // refused before anything is written.
  if (OsName(facts.major, facts.minor).empty()) {
    *problem = L"Windows " + Widen(release) + L" is none of XP (5.1), 2003 (5.2), Vista (6.0) and 7 (6.1)";
    return false;
  }
  if (LanguageName(facts.uiLanguage).empty()) {
    *problem = L"the system UI language " + Widen(std::to_string(facts.uiLanguage)) +
               L" is neither 2052 (chs) nor 1033 (enu)";
    return false;
  }
  if (facts.servicePackMajor > 3) {
    *problem = L"service pack " + Widen(std::to_string(facts.servicePackMajor)) + L" is beyond sp3";
    return false;
  }
  *text = "version=" + release + "\nsp=" + std::to_string(facts.servicePackMajor) +
          "\nlanguage=" + std::to_string(facts.uiLanguage) + "\narch=" + (facts.processorX86 ? "x86" : "x64") +
          "\nbrowser=" + std::to_string(browserLevel) + "\n";
  return true;
}

bool IsStorableVersionText(const std::wstring& text) {
  if (text.empty()) return false;
  for (wchar_t c : text) {
    // Rejects every code below 0x20 and DEL. This includes tab and newline, which would break the
    // "name<TAB>version" line of versions.txt.
    if (c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

}  // namespace sysfile
