// The owner of a WinINet handle (session, connection or request), beside the other owners but apart from them:
// only code that talks HTTP pulls in WinINet.
#pragma once

#include <windows.h>
#include <wininet.h>

#include "support/win/handle_win.h"

namespace RezIru {

namespace detail {
struct InternetTraits {
  using Type = HINTERNET;
  static HINTERNET Empty() { return nullptr; }
  static void Close(HINTERNET h) { InternetCloseHandle(h); }
};
}  // namespace detail

// Declare a chain of them in opening order, so that they close request first.
using InternetHandle = UniqueHandle<detail::InternetTraits>;

}  // namespace RezIru
