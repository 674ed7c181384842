// What both report senders share: an owner for WinINet handles and the split of a report URL.
#pragma once

#include <windows.h>
#include <wininet.h>

#include <string>

#include "support/win/handle_win.h"

namespace RezIru {

namespace detail {
struct InternetTraits {
  using Type = HINTERNET;
  static HINTERNET Empty() { return nullptr; }
  static void Close(HINTERNET h) { InternetCloseHandle(h); }
};
}  // namespace detail

// A session, connection or request handle. Declare them in opening order so that they close request first.
using InternetHandle = UniqueHandle<detail::InternetTraits>;

struct UrlParts {
  std::wstring host;
  std::wstring path;  // path and query
  INTERNET_PORT port = 0;
};

// InternetCrackUrlW into buffers as long as the URL itself, so that no part is cut. flags: 0 or ICU_ESCAPE.
// False when the URL does not split (the parts are then empty).
bool SplitUrl(const std::wstring& url, DWORD flags, UrlParts* parts);

}  // namespace RezIru
