/*
 * Gives the thread its own impersonation token in nested levels, each level remembering in m_saved
 * the token it replaced so that EndPrivilegedScope can restore them innermost first;
 * EnableDebugPrivilege then adjusts whichever token the thread or process uses.
 */
#include "support/privilege_scope_win.h"

#include "support/win/result_win.h"

namespace RezIru {

CPrivilegedScope::~CPrivilegedScope() {
  while (!m_saved.empty()) EndPrivilegedScope();
}

HRESULT CPrivilegedScope::BeginPrivilegedScope() {
  // TOKEN_IMPERSONATE: the token is put back on the thread when this level ends.
  KernelHandle previous;
  if (!OpenThreadToken(GetCurrentThread(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY | TOKEN_IMPERSONATE, TRUE,
                       previous.put())) {
    if (GetLastError() != ERROR_NO_TOKEN) return LastErrorResult();
    previous.reset();
  }
  RETURN_LAST_ERROR_IF_FALSE(ImpersonateSelf(SecurityImpersonation));
  // Pushed only after ImpersonateSelf succeeds, so a failed begin leaves no level to end.
  m_saved.push_back(std::move(previous));
  return S_OK;
}

HRESULT CPrivilegedScope::EndPrivilegedScope() {
  if (m_saved.empty()) return S_FALSE;
  KernelHandle previous = std::move(m_saved.back());
  // Popped before restoring, so a failed restore still closes the level and the destructor's loop
  // ends.
  m_saved.pop_back();
  BOOL ok = previous ? SetThreadToken(nullptr, previous.get()) : RevertToSelf();
  return ok ? S_OK : LastErrorResult();
}

HRESULT EnableDebugPrivilege() {
  KernelHandle token;
  if (!OpenThreadToken(GetCurrentThread(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, TRUE, token.put())) {
    if (GetLastError() != ERROR_NO_TOKEN) return LastErrorResult();
    RETURN_LAST_ERROR_IF_FALSE(
        OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, token.put()));
  }
  TOKEN_PRIVILEGES privileges = {};
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  RETURN_LAST_ERROR_IF_FALSE(LookupPrivilegeValueW(nullptr, L"SeDebugPrivilege", &privileges.Privileges[0].Luid));
  RETURN_LAST_ERROR_IF_FALSE(
      AdjustTokenPrivileges(token.get(), FALSE, &privileges, sizeof privileges, nullptr, nullptr));
  // AdjustTokenPrivileges succeeds even when the token lacks the privilege and reports that
  // through the last error.
  return GetLastError() == ERROR_NOT_ALL_ASSIGNED ? S_FALSE : S_OK;
}

}  // namespace RezIru
