// Privilege scopes on the test thread: nesting, and the token the thread had before.
#include <gtest/gtest.h>

#include <windows.h>

#include "support/privilege_scope_win.h"

namespace RezIru {
namespace {

// The thread's own token: its identity (TokenId) and whether SeDebugPrivilege is enabled. hasToken false when
// the thread runs on the process token.
struct ThreadToken {
  bool hasToken = false;
  LUID id = {};
  bool debugEnabled = false;
};

// Opens the token as the process, not as the thread's impersonated identity. ERROR_NO_TOKEN is the
// one expected failure: it means the thread runs on the process token, and the result keeps
// hasToken false.
ThreadToken CurrentThreadToken() {
  ThreadToken t;
  HANDLE token = nullptr;
  if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token)) {
    EXPECT_EQ(static_cast<DWORD>(ERROR_NO_TOKEN), GetLastError());
    return t;
  }
  t.hasToken = true;
  TOKEN_STATISTICS stats = {};
  DWORD size = 0;
  EXPECT_TRUE(GetTokenInformation(token, TokenStatistics, &stats, sizeof stats, &size));
  t.id = stats.TokenId;
  LUID debug = {};
  EXPECT_TRUE(LookupPrivilegeValueW(nullptr, L"SeDebugPrivilege", &debug));
  // One privilege, marked as required, with no attributes; PrivilegeCheck then reports whether it
  // is enabled in the token.
  PRIVILEGE_SET set = {1, PRIVILEGE_SET_ALL_NECESSARY, {{debug, 0}}};
  BOOL enabled = FALSE;
  EXPECT_TRUE(PrivilegeCheck(token, &set, &enabled));
  t.debugEnabled = enabled != FALSE;
  CloseHandle(token);
  return t;
}

// TokenId differs for each token, so equal ids mean the same token. Two threads without a token
// never count as the same.
bool SameToken(const ThreadToken& a, const ThreadToken& b) {
  return a.hasToken && b.hasToken && a.id.LowPart == b.id.LowPart && a.id.HighPart == b.id.HighPart;
}

// The inner Begin gives the thread a new token, and ending it must put back the outer token with
// its enabled privilege still on. A third End finds nothing left to end and returns S_FALSE.
TEST(PrivilegeScope, NestedScopesKeepTheOuterPrivilege) {
  ASSERT_FALSE(CurrentThreadToken().hasToken);
  CPrivilegedScope scope;
  ASSERT_EQ(S_OK, scope.BeginPrivilegedScope());
  ASSERT_EQ(S_OK, EnableDebugPrivilege());
  const ThreadToken outer = CurrentThreadToken();
  ASSERT_TRUE(outer.hasToken);
  EXPECT_TRUE(outer.debugEnabled);

  ASSERT_EQ(S_OK, scope.BeginPrivilegedScope());
  const ThreadToken inner = CurrentThreadToken();
  EXPECT_TRUE(inner.hasToken);
  EXPECT_FALSE(SameToken(outer, inner));
  EXPECT_EQ(2u, scope.Depth());

  EXPECT_EQ(S_OK, scope.EndPrivilegedScope());
  const ThreadToken back = CurrentThreadToken();
  EXPECT_TRUE(SameToken(outer, back));
  EXPECT_TRUE(back.debugEnabled);

  EXPECT_EQ(S_OK, scope.EndPrivilegedScope());
  EXPECT_FALSE(CurrentThreadToken().hasToken);
  EXPECT_EQ(S_FALSE, scope.EndPrivilegedScope());
}

// ImpersonateSelf gives the thread a token of its own before any scope begins. RevertToSelf at the
// end removes it, so later tests start without a thread token, as the first test asserts.
TEST(PrivilegeScope, PutsBackATokenTheThreadHadBefore) {
  ASSERT_TRUE(ImpersonateSelf(SecurityImpersonation));
  const ThreadToken before = CurrentThreadToken();
  ASSERT_TRUE(before.hasToken);
  {
    CPrivilegedScope scope;
    ASSERT_EQ(S_OK, scope.BeginPrivilegedScope());
    ASSERT_EQ(S_OK, scope.BeginPrivilegedScope());
    EXPECT_FALSE(SameToken(before, CurrentThreadToken()));
  }  // the destructor ends both levels
  EXPECT_TRUE(SameToken(before, CurrentThreadToken()));
  RevertToSelf();
}

}  // namespace
}  // namespace RezIru
