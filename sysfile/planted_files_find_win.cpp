// Finding DLLs planted beside recently run programs: the folders come from the user's recent-program cache,
// the candidates from the system-folder name list, the evidence from the file itself.
#include <windows.h>

#include <set>
#include <string>
#include <vector>

#include "support/win/handle_win.h"
#include "sysfile/file_version_win.h"
#include "sysfile/name_lists.h"
#include "sysfile/planted_files_win.h"

namespace sysfile {
namespace {

// A folder holding this many of the listed names is a Windows system tree (another installation, a mounted
// disk), not a program's folder.
constexpr size_t kSystemTreeNames = 8;
// Newer than this is recent: planted files are taken by their age.
constexpr ULONGLONG kRecentTicks = 7ULL * 24 * 60 * 60 * 10000000;

// The cache where the shell keeps the programs the user ran. Version 6 stores it in the per-user classes,
// which HKCR shows merged; read there so that nothing lands machine-wide.
const wchar_t* RecentProgramCacheKey(const SystemFacts& facts) {
  return facts.major <= 5 ? L"Software\\Microsoft\\Windows\\ShellNoRoam\\MUICache"
                          : L"Software\\Classes\\Local Settings\\Software\\Microsoft\\Windows\\Shell\\MuiCache";
}

std::wstring Lower(std::wstring text) {
  if (!text.empty()) CharLowerBuffW(&text[0], static_cast<DWORD>(text.size()));
  return text;
}

bool StartsWithDrive(const std::wstring& name) {
  return name.size() >= 3 && ((name[0] >= L'a' && name[0] <= L'z') || (name[0] >= L'A' && name[0] <= L'Z')) &&
         name[1] == L':' && name[2] == L'\\';
}

// The value names of the cache, each a program path (or a path with a suffix such as ".FriendlyAppName").
std::vector<std::wstring> CachedProgramNames(const SystemFacts& facts) {
  std::vector<std::wstring> names;
  RezIru::RegKey key;
  HKEY opened = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, RecentProgramCacheKey(facts), 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS)
    return names;
  key.reset(opened);
  DWORD longest = 0;
  if (RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &longest, nullptr,
                       nullptr, nullptr) != ERROR_SUCCESS)
    return names;
  std::vector<wchar_t> name(longest + 2);
  for (DWORD index = 0;; ++index) {
    DWORD length = static_cast<DWORD>(name.size());
    const LONG err = RegEnumValueW(key.get(), index, name.data(), &length, nullptr, nullptr, nullptr, nullptr);
    if (err == ERROR_NO_MORE_ITEMS) break;
    if (err == ERROR_MORE_DATA) {  // a longer name was added meanwhile: read this index again
      name.resize(name.size() * 2);
      --index;
      continue;
    }
    if (err != ERROR_SUCCESS) break;
    names.emplace_back(name.data(), length);
  }
  return names;
}

// The folders of cached programs, lower case with the trailing backslash, each once in the order found: on a
// local fixed or removable drive and outside the Windows folder.
std::vector<std::wstring> ProgramFolders(const SystemFacts& facts) {
  const std::wstring windows = Lower(facts.windowsFolder);
  std::vector<std::wstring> folders;
  std::set<std::wstring> seen;
  for (const std::wstring& name : CachedProgramNames(facts)) {
    if (!StartsWithDrive(name)) continue;
    const std::wstring folder = Lower(name.substr(0, name.rfind(L'\\') + 1));
    if (!windows.empty() && folder.find(windows) != std::wstring::npos) continue;
    if (!seen.insert(folder).second) continue;
    const UINT type = GetDriveTypeW(folder.substr(0, 3).c_str());
    if (type != DRIVE_FIXED && type != DRIVE_REMOVABLE) continue;
    folders.push_back(folder);
  }
  return folders;
}

// The listed names once each: the list keeps its duplicates on purpose.
std::vector<std::wstring> DistinctNames() {
  std::vector<std::wstring> names;
  std::set<std::wstring> seen;
  for (const wchar_t* name : SystemFolderNames()) {
    if (seen.insert(name).second) names.push_back(name);
  }
  return names;
}

ULONGLONG Ticks(const FILETIME& time) {
  return (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// Not a program's own file: not an image at all, kept from being read (IsPeImage cannot read it either), or put
// there in the last days (both times UTC). A signed image is its vendor's, whatever its age.
bool LooksPlanted(const std::wstring& path, const FILETIME& created, ULONGLONG now, ISignatureTest* signature) {
  const bool image = IsPeImage(path);
  if (image && Ticks(created) + kRecentTicks < now) return false;
  return !(image && signature && signature->IsSigned(path));
}

// Critical-error boxes (a removable drive without its medium) stay away while the folders are probed.
class QuietErrorMode {
public:
  QuietErrorMode() : m_before(SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX)) {
    SetErrorMode(m_before | SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  }
  ~QuietErrorMode() { SetErrorMode(m_before); }
  QuietErrorMode(const QuietErrorMode&) = delete;
  QuietErrorMode& operator=(const QuietErrorMode&) = delete;

private:
  UINT m_before;
};

}  // namespace

void FindPlantedFiles(const SystemFacts& facts, const IndexedRepairSeams& seams, std::vector<std::wstring>* planted) {
  if (!planted) return;
  QuietErrorMode quiet;
  std::set<std::wstring> taken(planted->begin(), planted->end());
  const std::vector<std::wstring> names = DistinctNames();
  FILETIME nowTime;
  GetSystemTimeAsFileTime(&nowTime);
  const ULONGLONG now = Ticks(nowTime);

  for (const std::wstring& folder : ProgramFolders(facts)) {
    struct Found {
      std::wstring path;
      FILETIME created;
    };
    std::vector<Found> found;
    for (const std::wstring& name : names) {
      // "\\?\" keeps a name exactly as listed ("msiexec.exe " with its space is another file than "msiexec.exe").
      const std::wstring candidate = L"\\\\?\\" + folder + name;
      WIN32_FILE_ATTRIBUTE_DATA data;
      if (!GetFileAttributesExW(candidate.c_str(), GetFileExInfoStandard, &data)) continue;
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
      std::vector<wchar_t> longPath(32768);
      const DWORD n = GetLongPathNameW(candidate.c_str(), longPath.data(), static_cast<DWORD>(longPath.size()));
      const std::wstring path = n > 0 && n < longPath.size() ? std::wstring(longPath.data(), n) : candidate;
      found.push_back({Lower(path), data.ftCreationTime});
    }
    if (found.size() >= kSystemTreeNames) continue;
    for (const Found& file : found) {
      if (taken.count(file.path) || !LooksPlanted(file.path, file.created, now, seams.signatureTest)) continue;
      taken.insert(file.path);
      planted->push_back(file.path);
    }
  }
}

}  // namespace sysfile
