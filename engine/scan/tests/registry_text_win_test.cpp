// Registry strings as the scanner reads them, from values of every shape in a key the test creates.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlwapi.h>

#include <string>
#include <vector>

#include "engine/scan/registry_text_win.h"

namespace {

// One value to write, and what ReadRegistryText must return for it: the result code and, on
// success, the text.
struct Row {
  const char* name;
  DWORD type;
  std::vector<BYTE> data;
  HRESULT expected;
  std::wstring text;
};

// Appends extraBytes zero bytes after the UTF-16 units: 2 is a wide terminator, 1 gives an odd
// byte length, and 0 leaves the value unterminated.
std::vector<BYTE> Bytes(const std::wstring& units, size_t extraBytes = 0) {
  const BYTE* p = reinterpret_cast<const BYTE*>(units.data());
  std::vector<BYTE> bytes(p, p + units.size() * sizeof(wchar_t));
  bytes.resize(bytes.size() + extraBytes, 0);
  return bytes;
}

TEST(RegistryText, ReadsStringsAndRefusesTheRest) {
  // Naming the key by process id keeps concurrent runs of this test apart.
  const std::wstring key = L"Software\\TessaroScanTest\\" + std::to_wstring(GetCurrentProcessId());
  HKEY k;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
            ERROR_SUCCESS);
  // With n units in longText, n - 1 units plus a 2-byte terminator store n × 2 bytes, which is the
  // bound; n units plus the terminator go 2 bytes over it.
  const std::wstring longText(vplug::kMaxRegistryTextLength / sizeof(wchar_t), L'x');
  const Row rows[] = {
      {"terminated", REG_SZ, Bytes(L"C:\\a.dll", 2), S_OK, L"C:\\a.dll"},
      {"expand", REG_EXPAND_SZ, Bytes(L"%SystemRoot%\\a.dll", 2), S_OK, L"%SystemRoot%\\a.dll"},
      // Stored without a terminator (Wine appends one on read; either way the text ends at the stored length).
      {"unterminated", REG_SZ, Bytes(L"C:\\b.dll"), S_OK, L"C:\\b.dll"},
      {"odd length", REG_SZ, Bytes(L"C:\\c.dll", 1), S_OK, L"C:\\c.dll"},
      {"nul inside", REG_SZ, Bytes(std::wstring(L"C:\\d.dll\0x", 10), 2), S_OK, std::wstring(L"C:\\d.dll\0x", 10)},
      {"empty", REG_SZ, {}, S_OK, L""},
      {"bound exactly", REG_SZ, Bytes(longText.substr(1), 2), S_OK, longText.substr(1)},
      {"over the bound", REG_SZ, Bytes(longText, 2), HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE), L""},
      {"dword", REG_DWORD, {1, 0, 0, 0}, HRESULT_FROM_WIN32(ERROR_DATATYPE_MISMATCH), L""},
      {"multi", REG_MULTI_SZ, Bytes(std::wstring(L"a\0b\0", 4), 2), HRESULT_FROM_WIN32(ERROR_DATATYPE_MISMATCH), L""},
      {"binary", REG_BINARY, Bytes(L"C:\\e.dll", 2), HRESULT_FROM_WIN32(ERROR_DATATYPE_MISMATCH), L""},
  };
  // Every value is written before any is read, so each read sees all the other rows in the key.
  for (const Row& row : rows) {
    std::wstring name(row.name, row.name + strlen(row.name));
    ASSERT_EQ(RegSetValueExW(k, name.c_str(), 0, row.type, row.data.data(), static_cast<DWORD>(row.data.size())),
              ERROR_SUCCESS);
  }
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::wstring name(row.name, row.name + strlen(row.name));
    vplug::RegistryText got;
    // Preset text proves that a failed read leaves the output unchanged.
    got.text = L"untouched";
    EXPECT_EQ(vplug::ReadRegistryText(k, name.c_str(), &got), row.expected);
    EXPECT_EQ(got.text, SUCCEEDED(row.expected) ? row.text : L"untouched");
    if (SUCCEEDED(row.expected)) {
      // The stored type is compared only on success; on failure nothing is asserted about it.
      EXPECT_EQ(got.type, row.type);
    }
  }
  vplug::RegistryText missing;
  EXPECT_EQ(vplug::ReadRegistryText(k, L"absent", &missing), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  RegCloseKey(k);
  // Deletes the shared parent with its whole subtree, which also removes this process's key.
  EXPECT_EQ(SHDeleteKeyW(HKEY_CURRENT_USER, L"Software\\TessaroScanTest"), static_cast<DWORD>(ERROR_SUCCESS));
}

}  // namespace
