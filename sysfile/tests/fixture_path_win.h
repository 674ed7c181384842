// Test helper: a fixture file named by an environment variable, as a Windows path (a Unix path is reached
// through Z:).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace test {

inline std::wstring FixturePath(const char* variable) {
  const char* path = std::getenv(variable);
  EXPECT_TRUE(path && *path) << variable << " is not set";
  std::wstring out = path && path[0] == '/' ? L"Z:" : L"";
  for (const char* p = path ? path : ""; *p; ++p) out += *p == '/' ? L'\\' : static_cast<wchar_t>(*p);
  return out;
}

}  // namespace test
