/*
 * Finds pubconfig.ini and reads its Proxy section. PubconfigPath takes the application path from
 * the registry or else the program folder, and on every call creates any missing levels of its
 * Config subfolder. On pre-Vista systems it opens that folder to Users when it had to create it.
 * ReadPubconfigProxy wraps the file in a CIniSection, and ReadProxySettings reads it through
 * IProfileSection.
 */
#include "net/pubconfig_win.h"

#include <windows.h>
#include <aclapi.h>

#include <vector>

#include "net/registry_text_win.h"
#include "net/vendor_keys_win.h"
#include "support/file_access_win.h"
#include "support/path_forms.h"
#include "support/win/program_paths_win.h"

namespace RezIru {
namespace {

bool OlderThanVista() {
  OSVERSIONINFOW version = {sizeof version};
  // A failed version query counts as Vista or later.
  return GetVersionExW(&version) && version.dwMajorVersion < 6;
}

// Users may change what the product's services write there: full access for Users, inherited by everything
// below; the empty deny entry for Everyone comes with it.
void OpenFolderToUsers(const std::wstring& folder) {
  const BYTE inherit = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;
  const AccessEntry entries[] = {{true, Trustee::Users, 0x1F01FF, inherit}, {false, Trustee::Everyone, 0, inherit}};
  std::vector<BYTE> acl;
  // When the list cannot be built, the folder's security is left unchanged.
  if (FAILED(BuildAccessList(entries, 2, &acl))) return;
  SetNamedSecurityInfoW(const_cast<wchar_t*>(folder.c_str()), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                        nullptr, reinterpret_cast<PACL>(acl.data()), nullptr);
}

// Creates every missing level of folder, each with normal attributes. True when a level had to be created.
bool CreateMissingLevels(const std::wstring& folder) {
  std::wstring root = folder;
  // Levels no longer than the root are skipped below, so the root itself is never created.
  size_t start = StripToRoot(root) ? root.size() : 0;
  bool created = false;
  // For C:\A\Config with root C:\, the levels tried are C:\A and then, once find gives npos, the
  // whole path, since substr(0, npos) takes everything.
  for (size_t end = folder.find(L'\\', start + 1);; end = folder.find(L'\\', end + 1)) {
    std::wstring level = folder.substr(0, end);
    if (!level.empty() && level.size() > root.size() &&
        GetFileAttributesW(level.c_str()) == INVALID_FILE_ATTRIBUTES) {
      // A level that cannot be made stops the walk, because the deeper levels would fail without
      // it.
      if (!CreateDirectoryW(level.c_str(), nullptr)) return created;
      SetFileAttributesW(level.c_str(), FILE_ATTRIBUTE_NORMAL);
      created = true;
    }
    if (end == std::wstring::npos) return created;
  }
}

class CIniSection : public IProfileSection {
public:
  CIniSection(std::wstring file, const wchar_t* section) : m_file(std::move(file)), m_section(section) {}
  int ReadInt(const wchar_t* key, int defaultValue) override {
    return static_cast<int>(GetPrivateProfileIntW(m_section, key, defaultValue, m_file.c_str()));
  }
  std::wstring ReadString(const wchar_t* key) override {
    wchar_t buffer[260] = {};
    // A missing key yields an empty string. The 260 characters include the NUL, so at most 259
    // come back.
    GetPrivateProfileStringW(m_section, key, nullptr, buffer, 260, m_file.c_str());
    buffer[259] = L'\0';
    return buffer;
  }

private:
  std::wstring m_file;
  // Only the pointer is kept, so the section name must outlive the object, as the literal "Proxy"
  // does.
  const wchar_t* m_section;
};

}  // namespace

std::wstring PubconfigPath() {
  wchar_t appPath[260] = {};
  // A missing, non-string or too long AppPath falls back to the program folder.
  std::wstring folder = ReadRegistryText(HKEY_LOCAL_MACHINE, kVendorAppKey, kVendorKeyView, L"AppPath", appPath, 260)
                            ? std::wstring(appPath)
                            : GetProgramPaths().programFolder;
  AppendPath(folder, L"Config");
  // The Users entry goes only on a Config folder that this call had to create, and only before
  // Vista.
  if (CreateMissingLevels(folder) && OlderThanVista()) OpenFolderToUsers(folder);
  AppendPath(folder, L"pubconfig.ini");
  return folder;
}

ProxySettings ReadPubconfigProxy() {
  CIniSection section(PubconfigPath(), L"Proxy");
  return ReadProxySettings(section);
}

}  // namespace RezIru
