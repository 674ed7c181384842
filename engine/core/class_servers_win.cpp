/*
 * Answers which CLSIDs have a given DLL as their in-process server. On the first call to Serving,
 * ReadAll walks CLSID under HKLM and HKCU, in both views on WOW64 and the native view otherwise.
 * It files each InprocServer32 default value under the lower-cased file name of its extracted
 * path. Serving looks up only the entries with a matching file name, then locates each raw string
 * through m_locator and keeps the CLSID when the lower-cased result equals lowerPath.
 */
#include "engine/core/class_servers_win.h"

#include "engine/core/plugin_table_win.h"
#include "engine/scan/registry_text_win.h"
#include "engine/scan/server_path.h"
#include "support/path_win.h"
#include "support/win/handle_win.h"
#include "support/wow64_win.h"

namespace vplug {
namespace {

constexpr wchar_t kClsidRoot[] = L"Software\\Classes\\CLSID";

// The last component of a path, Lower: what a server string is filed under.
std::wstring FileNameOf(const std::wstring& path) {
  // Cuts after the last backslash, slash or colon, so "C:a.dll" gives "a.dll"; with none of these
  // the whole path is kept.
  size_t cut = path.find_last_of(L"\\/:");
  return Lower(cut == std::wstring::npos ? path : path.substr(cut + 1));
}

}  // namespace

void ClassServers::ReadAll() {
  m_read = true;
  std::vector<View> views = {View::kNative};
  if (RezIru::g_isWow64) views = {View::k64, View::k32};
  for (HKEY hive : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
    for (View view : views) {
      RezIru::RegKey root;
      if (RegOpenKeyExW(hive, kClsidRoot, 0, KEY_READ | ViewFlag(view), root.put()) != ERROR_SUCCESS) continue;
      for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        DWORD count = 256;
        LONG err = RegEnumKeyExW(root.get(), i, name, &count, nullptr, nullptr, nullptr, nullptr);
        // A name longer than the 255-character buffer is skipped, and the index still moves on.
        if (err == ERROR_MORE_DATA) continue;
        // ERROR_NO_MORE_ITEMS, or any other error, ends this root.
        if (err != ERROR_SUCCESS) break;
        std::wstring clsid(name, count);
        RezIru::RegKey inproc;
        if (RegOpenKeyExW(root.get(), (clsid + L"\\InprocServer32").c_str(), 0, KEY_QUERY_VALUE, inproc.put()) !=
            ERROR_SUCCESS)
          continue;
        RegistryText server;
        if (FAILED(ReadRegistryText(inproc.get(), nullptr, &server)) || server.text.empty()) continue;
        std::wstring path = ExtractServerPath(server.text.data(), server.text.size());
        if (path.find(L'%') != std::wstring::npos) RezIru::ExpandEnvironment(path);  // the name may be a variable
        // The raw string and its view are kept, so that Serving can locate the path the way the
        // scanner does.
        m_byFileName[FileNameOf(path)].push_back({Lower(clsid), std::move(server.text), view});
      }
    }
  }
}

std::vector<std::wstring> ClassServers::Serving(const std::wstring& lowerPath) {
  if (!m_read) ReadAll();
  std::vector<std::wstring> clsids;
  auto found = m_byFileName.find(FileNameOf(lowerPath));
  if (found == m_byFileName.end()) return clsids;
  for (const Server& s : found->second)
    if (Lower(m_locator.Locate(s.registered, s.view).dllPath) == lowerPath) clsids.push_back(s.clsid);
  return clsids;
}

}  // namespace vplug
