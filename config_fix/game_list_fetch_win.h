// The lists of the online-game repair, trusted only through the file server's signed manifest of
// "/wfile/common/": each list is downloaded into a private folder under a unique name, checked against its
// manifest entry (size and SHA-256), read into memory and deleted.
#pragma once

#include <windows.h>

#include <string>

#include "support/trust/folder_manifest.h"

namespace gamefix {

// Refusal of a list that the manifest does not name or that differs from its entry.
constexpr HRESULT kListNotTrusted = MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 0x7301);

// "http://<file server>/wfile/common/".
std::wstring GameContentUrl();

class SignedGameLists {
public:
  // Fetches and checks the manifest and its signature once; later calls reuse what passed.
  HRESULT Open();

  // Downloads GameContentUrl() + `name` ("cfversion.xml", "<folder>/cf.xml") and returns its bytes once it
  // matches its manifest entry. `url` and `localPath` receive what was used, for the log.
  HRESULT Fetch(const std::string& name, std::string* bytes, std::wstring* url, std::wstring* localPath);

private:
  HRESULT PrivateFolder(std::wstring* folder);

  bool m_open = false;
  RezIru::FolderManifest m_manifest;
};

}  // namespace gamefix
