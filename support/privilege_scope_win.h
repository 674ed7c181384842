// A scope in which the current thread acts on a token of its own, so that privileges such as debugging can be
// enabled for this thread alone. Scopes nest: ending one puts back the token that the thread had before it.
#pragma once

#include <windows.h>

#include <vector>

#include "support/win/handle_win.h"

namespace RezIru {

class CPrivilegedScope {
public:
  CPrivilegedScope() = default;
  CPrivilegedScope(const CPrivilegedScope&) = delete;
  CPrivilegedScope& operator=(const CPrivilegedScope&) = delete;
  // Ends the levels still open, innermost first. Must run on the thread that began them.
  ~CPrivilegedScope();

  // Remembers the thread's token (none when it has none) and gives the thread a copy of the process token.
  // Nothing changes when that fails.
  HRESULT BeginPrivilegedScope();
  // Ends the innermost level: the remembered token goes back on the thread, or the thread reverts to the process
  // token when there was none. S_FALSE when no level is open.
  HRESULT EndPrivilegedScope();
  size_t Depth() const { return m_saved.size(); }

private:
  std::vector<KernelHandle> m_saved;  // per level: the token that was on the thread, or empty
};

// Enables SeDebugPrivilege on the thread's token, or on the process token when the thread has none. S_FALSE
// when the token does not hold the privilege.
HRESULT EnableDebugPrivilege();

}  // namespace RezIru
