/*
 * Exercises CRegKeyHepler against a real current-user key that a RegistryGuard restores after each
 * test. The fixture tracks the parent key, creates the test key by writing a seed value, then
 * opens it for reading, so every QueryStringValue call finds an existing key. The tests check that
 * string values of any length come back whole and unexpanded, that non-string, odd-sized or
 * multi-string data gives ERROR_INVALID_DATA and leaves the output alone, that a missing value
 * gives ERROR_FILE_NOT_FOUND, and that Detach and a failed Open leave the helper holding no
 * handle.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "repair/reg_key_helper_win.h"
#include "repair/tests/registry_guard_win.h"

namespace {

const wchar_t kKey[] = L"Software\\TessaroTest\\Strings";

class QueryStringValueTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Tracked before the seed write: if the parent key did not exist, the guard deletes it with
    // its sub-keys when the test ends.
    m_guard.Track(HKEY_CURRENT_USER, L"Software\\TessaroTest");
    test::SetDword(HKEY_CURRENT_USER, kKey, L"seed", 0);
    ASSERT_EQ(m_key.Open(HKEY_CURRENT_USER, kKey, KEY_READ), ERROR_SUCCESS);
  }
  test::RegistryGuard m_guard;
  CRegKeyHepler m_key;
};

TEST_F(QueryStringValueTest, StringsOfAnyLengthAreReadWhole) {
  // Lengths just below, at and above 260 characters, and up to 5000, check long values arrive
  // whole; 0 checks that an empty value still replaces the old text.
  for (size_t length : {0u, 1u, 259u, 260u, 261u, 300u, 5000u}) {
    // A non-ASCII character checks that wide text is returned as stored.
    std::wstring text(length, L'字');
    test::SetString(HKEY_CURRENT_USER, kKey, L"", text);  // the default value
    std::wstring out = L"old";
    EXPECT_EQ(m_key.QueryStringValue(L"", out), ERROR_SUCCESS) << length;
    EXPECT_EQ(out, text) << length;
  }
  test::SetString(HKEY_CURRENT_USER, kKey, L"expand", L"%SystemRoot%\\x", REG_EXPAND_SZ);
  std::wstring out;
  EXPECT_EQ(m_key.QueryStringValue(L"expand", out), ERROR_SUCCESS);
  EXPECT_EQ(out, L"%SystemRoot%\\x") << "returned unexpanded";
}

TEST_F(QueryStringValueTest, BadDataGives13AndLeavesOutAlone) {
  std::wstring longMulti(300, L'm');  // 600 bytes and more: past the first buffer
  longMulti += L'\0';
  const wchar_t shortMulti[] = L"a\0b\0";
  const std::wstring noNul(260, L'x');
  // Five bytes: an odd size, half a wide character past two whole ones.
  const char odd[] = "a\0b\0\0";
  DWORD number = 1;
  struct Row {
    const wchar_t* name;
    DWORD type;
    const void* data;
    DWORD size;
  } rows[] = {
      {L"dword", REG_DWORD, &number, sizeof number},
      {L"multi", REG_MULTI_SZ, shortMulti, sizeof shortMulti},
      {L"longmulti", REG_MULTI_SZ, longMulti.c_str(), static_cast<DWORD>((longMulti.size() + 1) * 2)},
      {L"odd", REG_SZ, odd, 5},
      {L"binary", REG_BINARY, noNul.c_str(), 8},
  };
  for (const Row& r : rows) {
    // Each row is written raw, so the type and size are exactly those listed, with no terminator
    // added.
    test::SetRaw(HKEY_CURRENT_USER, kKey, r.name, r.type, r.data, r.size);
    std::wstring out = L"unchanged";
    EXPECT_EQ(m_key.QueryStringValue(r.name, out), ERROR_INVALID_DATA) << r.name;
    EXPECT_EQ(out, L"unchanged") << r.name;
  }
  std::wstring out = L"unchanged";
  EXPECT_EQ(m_key.QueryStringValue(L"missing", out), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(out, L"unchanged");

  // A string stored without its NUL: Windows hands it over as stored and it is refused; Wine's registry adds
  // the NUL itself. Either way nothing beyond the stored characters comes back.
  test::SetRaw(HKEY_CURRENT_USER, kKey, L"nonul", REG_SZ, noNul.c_str(), 520);
  // out still holds "unchanged" from the missing-value check, so the refusal branch can verify it
  // was not touched.
  LONG r = m_key.QueryStringValue(L"nonul", out);
  if (r == ERROR_SUCCESS) {
    EXPECT_EQ(out, noNul);
  } else {
    EXPECT_EQ(r, ERROR_INVALID_DATA);
    EXPECT_EQ(out, L"unchanged");
  }
}

TEST(RegKeyHepler, OwnsAndClosesItsKey) {
  CRegKeyHepler key;
  EXPECT_EQ(key.Open(HKEY_CURRENT_USER, L"Software", KEY_READ), ERROR_SUCCESS);
  EXPECT_NE(key.Get(), nullptr);
  // Detach hands the handle over: the helper no longer holds it, so the test must close it itself.
  HKEY raw = key.Detach();
  EXPECT_EQ(key.Get(), nullptr);
  RegCloseKey(raw);
  EXPECT_NE(key.Open(HKEY_CURRENT_USER, L"Software\\TessaroTest\\NoSuchKey", KEY_READ), ERROR_SUCCESS);
  // A failed Open leaves the helper without a handle.
  EXPECT_EQ(key.Get(), nullptr);
}

}  // namespace
