// What both report senders share: the owner of WinINet handles and the split of a report URL.
#pragma once

#include <windows.h>
#include <wininet.h>

#include <string>

#include "support/win/internet_handle_win.h"

namespace RezIru {

struct UrlParts {
  std::wstring host;
  std::wstring path;  // path and query
  INTERNET_PORT port = 0;
};

// InternetCrackUrlW into buffers as long as the URL itself, so that no part is cut. flags: 0 or ICU_ESCAPE.
// False when the URL does not split (the parts are then empty).
bool SplitUrl(const std::wstring& url, DWORD flags, UrlParts* parts);

}  // namespace RezIru
