/*
 * Backs the online-game test helpers with the testing-servers library and the Win32 file and
 * registry calls. A game version is copied from the installed published tree, served files are
 * swapped and later restored with the lists signed again, and registry values are written and
 * later removed. The three classes do their work in the constructor and undo it in the destructor,
 * so each must outlive the repair run it prepares. Access-log marks are plain log lengths: one is
 * taken before a run and handed to RequestsSince afterwards.
 */
#include "config_fix/tests/game_fixture_win.h"

#include "net/tests/test_servers_win.h"

namespace test {

namespace servers = RezIru::testing_servers;

namespace {

// The names ResignGameLists hands to the signing call as one comma-separated query value.
constexpr char kListNames[] =
    "cfversion.xml,crossfire_3010410/cf.xml,crossfire_3010420/cf.xml,csol_1201/cf.xml,dnf_1200/cf.xml";

// A failed subfolder or file clears the result, but the walk goes on, so as much as possible is
// copied. A source folder that cannot be listed returns false, though `to` has already been
// created.
bool CopyTree(const std::wstring& from, const std::wstring& to) {
  CreateDirectoryW(to.c_str(), nullptr);
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW((from + L"\\*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return false;
  bool ok = true;
  do {
    const std::wstring name = found.cFileName;
    // A continue in a do-while still reaches FindNextFileW, so skipping these two entries does not
    // end the walk.
    if (name == L"." || name == L"..") continue;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      // `&& ok` comes after the call, so an earlier failure never skips this copy.
      ok = CopyTree(from + L"\\" + name, to + L"\\" + name) && ok;
    } else {
      ok = CopyFileW((from + L"\\" + name).c_str(), (to + L"\\" + name).c_str(), FALSE) && ok;
    }
  } while (FindNextFileW(find, &found));
  FindClose(find);
  return ok;
}

// Turns forward slashes into backslashes, e.g. "Z:/games/3010410" becomes "Z:\games\3010410".
std::wstring Windows(std::wstring path) {
  for (wchar_t& c : path) {
    if (c == L'/') c = L'\\';
  }
  return path;
}

// Deletes a key in a registry view, then its parent when that is left empty (the test made both).
void DeleteSeededKey(HKEY root, const std::wstring& key, REGSAM view) {
  using DeleteKeyEx = LONG(WINAPI*)(HKEY, const wchar_t*, REGSAM, DWORD);
  // Looked up at run time; where it is absent, the loop falls back to RegDeleteKeyW, which takes
  // no view.
  auto deleteKeyEx = reinterpret_cast<DeleteKeyEx>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"advapi32.dll"), "RegDeleteKeyExW")));
  // With no backslash in key, find_last_of gives npos and parent equals key, so the same key is
  // simply deleted twice.
  const std::wstring parent = key.substr(0, key.find_last_of(L'\\'));
  // Key first, then parent: registry deletes refuse a key that still has subkeys, so a parent that
  // holds other entries stays.
  for (const std::wstring& name : {key, parent}) {
    if (deleteKeyEx) deleteKeyEx(root, name.c_str(), view, 0);
    else RegDeleteKeyW(root, name.c_str());
  }
}

// True for major version 6 and above, which picks the MuiCache location under HKEY_CLASSES_ROOT
// below.
bool IsVista() {
  OSVERSIONINFOW info = {};
  info.dwOSVersionInfoSize = sizeof info;
  GetVersionExW(&info);
  return info.dwMajorVersion >= 6;
}

}  // namespace

// Returns false when NET_GAMES_INSTALLED is unset; otherwise copies "<installed>/<versionId>" on
// drive Z: into folder.
bool LayOutGame(const std::string& versionId, const std::wstring& folder) {
  const std::wstring installed = servers::Environment(L"NET_GAMES_INSTALLED");
  if (installed.empty()) return false;
  return CopyTree(Windows(L"Z:" + installed + L"/" + std::wstring(versionId.begin(), versionId.end())), folder);
}

std::wstring ServedGamePath(const std::string& name) { return servers::VendorContentPath("file/wfile/common/" + name); }

bool ResignGameLists() {
  // sizeof - 1 drops the array's terminating NUL so that it does not end up in the query.
  return servers::SignServedFolder(L"file/wfile/common?files=" + std::wstring(kListNames, kListNames + sizeof kListNames - 1));
}

ServedFileChange::ServedFileChange(const std::string& name, const std::string& bytes, bool resign)
    : m_path(ServedGamePath(name)), m_resign(resign) {
  // Short-circuit order: nothing is written unless the old bytes were read, and signing runs only
  // after a successful write and only when asked.
  m_ok = servers::ReadFileBytes(m_path, &m_before) && servers::WriteFileBytes(m_path, bytes) &&
         (!resign || ResignGameLists());
}

// Puts the saved bytes back, and signs again whenever the constructor was asked to sign.
ServedFileChange::~ServedFileChange() {
  servers::WriteFileBytes(m_path, m_before);
  if (m_resign) ResignGameLists();
}

RecentProgram::RecentProgram(const std::wstring& programPath)
    : m_root(IsVista() ? HKEY_CLASSES_ROOT : HKEY_CURRENT_USER),
      m_key(IsVista() ? L"Local Settings\\Software\\Microsoft\\Windows\\Shell\\MuiCache"
                      : L"Software\\Microsoft\\Windows\\ShellNoRoam\\MUICache"),
      m_name(programPath) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(m_root, m_key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) == ERROR_SUCCESS) {
    const wchar_t kDisplay[] = L"game";
    // sizeof kDisplay counts the terminating NUL, so the stored REG_SZ data ends in one.
    RegSetValueExW(key, m_name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(kDisplay), sizeof kDisplay);
    RegCloseKey(key);
  }
}

RecentProgram::~RecentProgram() {
  // A fresh prefix has no such key: the test's own goes with its value.
  HKEY key = nullptr;
  if (RegOpenKeyExW(m_root, m_key.c_str(), 0, KEY_SET_VALUE | KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return;
  RegDeleteValueW(key, m_name.c_str());
  // Both start at 1, so a failed query leaves the counts non-zero and the key is kept.
  DWORD subkeys = 1, values = 1;
  RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                   nullptr);
  RegCloseKey(key);
  // Only an empty key is deleted, so a key that already held other programs keeps them.
  if (subkeys == 0 && values == 0) RegDeleteKeyW(m_root, m_key.c_str());
}

SeededValue::SeededValue(HKEY root, const wchar_t* key, REGSAM view, const wchar_t* name, const std::wstring& value)
    : m_root(root), m_key(key), m_view(view) {
  HKEY opened = nullptr;
  // The view (KEY_WOW64_32KEY or KEY_WOW64_64KEY) is added to the access mask, so the key is made
  // in that registry view.
  if (RegCreateKeyExW(root, key, 0, nullptr, 0, KEY_SET_VALUE | view, nullptr, &opened, nullptr) == ERROR_SUCCESS) {
    RegSetValueExW(opened, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(opened);
  }
}

SeededValue::~SeededValue() { DeleteSeededKey(m_root, m_key, m_view); }

// A mark is the log's entry count now; RequestsSince(mark) then lists only the entries appended
// after it.
size_t AccessLogMark() { return servers::VendorAccessLog().size(); }

std::vector<std::string> RequestsSince(size_t mark) { return servers::VendorRequestsSince(mark); }

std::string Ansi(const std::wstring& text) {
  // The first call, with no buffer, only measures; passing an explicit length means no terminator
  // is counted or written.
  const int count = WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                        nullptr);
  // A failed measurement (0) gives an empty string rather than a negative size.
  std::string out(static_cast<size_t>(count > 0 ? count : 0), '\0');
  if (count > 0) WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), &out[0], count, nullptr, nullptr);
  return out;
}

std::string FileBytes(const std::wstring& path) {
  std::string bytes;
  // A read failure leaves bytes empty, so a missing file and an empty one look alike.
  servers::ReadFileBytes(path, &bytes);
  return bytes;
}

bool PutFileBytes(const std::wstring& path, const std::string& bytes) { return servers::WriteFileBytes(path, bytes); }

}  // namespace test
