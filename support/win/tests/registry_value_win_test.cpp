// Registry values read whole: lengths around the first read and the bound, a value that changes while it is
// read, and the string rules the readers choose from. Values live in a key the test creates.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlwapi.h>

#include <string>
#include <vector>

#include "support/win/handle_win.h"
#include "support/win/registry_value_win.h"

namespace {

using RezIru::QueryRegistryValue;
using RezIru::ReadRegistryString;
using RezIru::RegistryStringRules;

// Lays the string's UTF-16 units out as raw bytes, then adds extraBytes zero bytes. Two extra
// bytes make a terminating NUL, and one makes an odd byte count.
std::vector<BYTE> Bytes(const std::wstring& units, size_t extraBytes = 0) {
  const BYTE* p = reinterpret_cast<const BYTE*>(units.data());
  std::vector<BYTE> bytes(p, p + units.size() * sizeof(wchar_t));
  bytes.resize(bytes.size() + extraBytes, 0);
  return bytes;
}

class RegistryValueTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Each process writes under its own subkey, named by its process id.
    m_path = L"Software\\TessaroValueTest\\" + std::to_wstring(GetCurrentProcessId());
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, m_path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, m_key.put(),
                              nullptr),
              ERROR_SUCCESS);
  }
  void TearDown() override {
    // The key handle is closed before the tree is deleted.
    m_key.reset();
    SHDeleteKeyW(HKEY_CURRENT_USER, L"Software\\TessaroValueTest");
  }
  void Set(const wchar_t* name, DWORD type, const std::vector<BYTE>& data) {
    ASSERT_EQ(RegSetValueExW(m_key.get(), name, 0, type, data.data(), static_cast<DWORD>(data.size())),
              ERROR_SUCCESS);
  }

  std::wstring m_path;
  RezIru::RegKey m_key;
};

TEST_F(RegistryValueTest, ReadsWholeValuesUpToTheBound) {
  const DWORD kBound = 4000;
  const struct {
    const wchar_t* name;
    size_t length;  // bytes stored
    DWORD maxBytes;
    LONG expected;
  } rows[] = {
      {L"empty", 0, kBound, ERROR_SUCCESS},
      {L"short", 7, kBound, ERROR_SUCCESS},
      {L"first read exactly", MAX_PATH * sizeof(wchar_t), kBound, ERROR_SUCCESS},
      {L"past the first read", MAX_PATH * sizeof(wchar_t) + 1, kBound, ERROR_SUCCESS},
      {L"the bound exactly", kBound, kBound, ERROR_SUCCESS},
      {L"past the bound", kBound + 1, kBound, ERROR_FILE_TOO_LARGE},
      {L"empty, nothing allowed", 0, 0, ERROR_SUCCESS},
      {L"one byte, nothing allowed", 1, 0, ERROR_FILE_TOO_LARGE},
      {L"small bound", 40, 39, ERROR_FILE_TOO_LARGE},
  };
  // The rows bracket two lengths. One is 520 bytes (MAX_PATH wide characters), which the row names
  // call the first read. The other is maxBytes. A value exactly at maxBytes is read, one byte more
  // gives ERROR_FILE_TOO_LARGE, and with maxBytes 0 only an empty value passes.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<BYTE> data(row.length);
    // Filling with i*7+1 gives neighbouring bytes different values, so dropped or shifted bytes
    // cannot compare equal.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<BYTE>(i * 7 + 1);
    Set(row.name, REG_BINARY, data);
    DWORD type = 0;
    // got starts with three 0xEE bytes, so the test sees a failed read leave it empty rather than
    // holding old bytes.
    std::vector<BYTE> got(3, 0xEE);
    EXPECT_EQ(QueryRegistryValue(m_key.get(), row.name, row.maxBytes, &type, &got), row.expected);
    EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY)) << "the type is known even when the value is too large";
    EXPECT_EQ(got, row.expected == ERROR_SUCCESS ? data : std::vector<BYTE>());
  }
  // An absent value gives ERROR_FILE_NOT_FOUND. The REG_SZ passed in is overwritten with REG_NONE,
  // and got is emptied.
  DWORD type = REG_SZ;
  std::vector<BYTE> got(3, 0xEE);
  EXPECT_EQ(QueryRegistryValue(m_key.get(), L"absent", kBound, &type, &got), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(type, static_cast<DWORD>(REG_NONE));
  EXPECT_TRUE(got.empty());
}

// A writer flips the value between a short and a long text while reads go on: every read gives one of the two
// whole, never a cut or failed one.
TEST_F(RegistryValueTest, AValueThatGrowsBetweenReadsIsReadWhole) {
  // Both texts end in a NUL (two extra bytes). The long one is 3000*2+2 = 6002 bytes: past the
  // 520-byte first read but within the 8000-byte bound used below.
  const std::vector<BYTE> shortText = Bytes(L"short", 2), longText = Bytes(std::wstring(3000, L'L'), 2);
  Set(L"changing", REG_SZ, shortText);
  struct Writer {
    HKEY key;
    const std::vector<BYTE>* values[2];
    volatile LONG stop;
    static DWORD WINAPI Run(void* self) {
      Writer* w = static_cast<Writer*>(self);
      // The writer alternates long and short for up to 20000 sets and stops early once stop is
      // raised. InterlockedCompareExchange with 0 and 0 serves as an atomic read.
      for (int i = 0; i < 20000 && !InterlockedCompareExchange(&w->stop, 0, 0); ++i) {
        const std::vector<BYTE>& v = *w->values[i % 2];
        RegSetValueExW(w->key, L"changing", 0, REG_SZ, v.data(), static_cast<DWORD>(v.size()));
      }
      return 0;
    }
  } writer{m_key.get(), {&longText, &shortText}, 0};
  RezIru::KernelHandle thread(CreateThread(nullptr, 0, &Writer::Run, &writer, 0, nullptr));
  ASSERT_TRUE(thread);
  for (int i = 0; i < 2000; ++i) {
    DWORD type = 0;
    std::vector<BYTE> got;
    ASSERT_EQ(QueryRegistryValue(m_key.get(), L"changing", 8000, &type, &got), ERROR_SUCCESS) << i;
    // Every read must equal one of the two values byte for byte, never a mix or a cut.
    ASSERT_TRUE(got == shortText || got == longText) << i << ": " << got.size() << " bytes";
  }
  // Stop is raised and the thread joined before writer and the vectors it points at go out of
  // scope.
  InterlockedExchange(&writer.stop, 1);
  WaitForSingleObject(thread.get(), INFINITE);
}

TEST_F(RegistryValueTest, StringRules) {
  // Both rule sets share a bound of 64; the three flags are all off in lenient and all on in
  // strict. Judged by the rows, strict cuts at an inner NUL and refuses both an odd byte count and
  // an empty value. Lenient keeps the inner NUL, dropping only the trailing ones, drops an odd
  // last byte and accepts an empty value.
  const RegistryStringRules lenient = {64, false, false, false};
  const RegistryStringRules strict = {64, true, true, true};
  const struct {
    const wchar_t* name;
    DWORD type;
    std::vector<BYTE> data;
    const RegistryStringRules& rules;
    LONG expected;
    std::wstring text;
  } rows[] = {
      {L"terminated", REG_SZ, Bytes(L"C:\\a", 2), strict, ERROR_SUCCESS, L"C:\\a"},
      {L"expand, unexpanded", REG_EXPAND_SZ, Bytes(L"%TEMP%", 2), strict, ERROR_SUCCESS, L"%TEMP%"},
      {L"nul inside, cut", REG_SZ, Bytes(std::wstring(L"ab\0cd", 5), 2), strict, ERROR_SUCCESS, L"ab"},
      {L"nul inside, kept", REG_SZ, Bytes(std::wstring(L"ab\0cd", 5), 4), lenient, ERROR_SUCCESS,
       std::wstring(L"ab\0cd", 5)},
      {L"odd size, dropped", REG_SZ, Bytes(L"ab", 1), lenient, ERROR_SUCCESS, L"ab"},
      {L"odd size, refused", REG_SZ, Bytes(L"ab", 3), strict, ERROR_INVALID_DATA, L""},
      {L"no bytes, accepted", REG_SZ, {}, lenient, ERROR_SUCCESS, L""},
      {L"no bytes, refused", REG_SZ, {}, strict, ERROR_INVALID_DATA, L""},
      {L"at the bound", REG_SZ, Bytes(std::wstring(31, L'x'), 2), strict, ERROR_SUCCESS, std::wstring(31, L'x')},
      {L"past the bound", REG_SZ, Bytes(std::wstring(32, L'x'), 2), lenient, ERROR_FILE_TOO_LARGE, L""},
      {L"dword", REG_DWORD, {1, 0, 0, 0}, lenient, ERROR_DATATYPE_MISMATCH, L""},
      {L"long binary", REG_BINARY, std::vector<BYTE>(200, 'b'), lenient, ERROR_DATATYPE_MISMATCH, L""},
      {L"multi", REG_MULTI_SZ, Bytes(std::wstring(L"a\0b\0", 4), 2), strict, ERROR_DATATYPE_MISMATCH, L""},
  };
  // The bound is in bytes with the terminator: 31 'x' plus the NUL is 64 bytes and passes, while
  // 32 plus the NUL is 66 and gives ERROR_FILE_TOO_LARGE. Any non-string type, REG_MULTI_SZ
  // included, gives ERROR_DATATYPE_MISMATCH. REG_EXPAND_SZ is returned unexpanded.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Set(row.name, row.type, row.data);
    // The sentinels show that text and type are written only on success.
    std::wstring text = L"untouched";
    DWORD type = 0xBAD;
    EXPECT_EQ(ReadRegistryString(m_key.get(), row.name, row.rules, &text, &type), row.expected);
    EXPECT_EQ(text, row.expected == ERROR_SUCCESS ? row.text : L"untouched");
    EXPECT_EQ(type, row.expected == ERROR_SUCCESS ? row.type : 0xBADu);
  }
}

}  // namespace
