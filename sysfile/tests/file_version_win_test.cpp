// The version readers and the PE test on built fixture DLLs (one with two string tables, one whose last
// listed translation has no table, one without a version resource) and on small byte files.
#include "sysfile/file_version_win.h"

#include <gtest/gtest.h>

#include <string>

#include "sysfile/tests/fixture_path_win.h"
#include "tests/win/file_bytes_win.h"
#include "tests/win/scratch_folder_win.h"

namespace {

// A DOS header whose offset at byte 60 is `peOffset`, followed by `tail`.
std::string Image(const char* magic, uint32_t peOffset, const std::string& tail) {
  std::string bytes(64, '\0');
  bytes[0] = magic[0];
  bytes[1] = magic[1];
  for (int i = 0; i < 4; ++i) bytes[60 + i] = static_cast<char>((peOffset >> (8 * i)) & 0xFF);
  return bytes + tail;
}

const std::string kSignature("PE\0\0", 4);

TEST(FileVersion, TextComesFromTheLastTranslationListed) {
  test::ScratchFolder scratch(L"tessaro_version_");
  ASSERT_TRUE(test::WriteFileBytes(scratch.Path(L"plain.txt"), "FileVersion 1.0"));
  struct Row {
    std::wstring path;
    bool found;
    std::wstring text;
  } rows[] = {
      {test::FixturePath("SYSFILE_TWO_TABLES_DLL"), true, L"5.3.2600.5512 (xpsp.080413-0845)"},
      {test::FixturePath("SYSFILE_LAST_TABLE_MISSING_DLL"), false, L""},  // no fallback to the first table
      {test::FixturePath("SYSFILE_NO_VERSION_DLL"), false, L""},
      {scratch.Path(L"plain.txt"), false, L""},
      {scratch.Path(L"missing.dll"), false, L""},
  };
  for (const Row& row : rows) {
    std::wstring text = L"untouched";
    EXPECT_EQ(sysfile::ReadFileVersionText(row.path, &text), row.found) << std::string(row.path.begin(), row.path.end());
    EXPECT_EQ(text, row.found ? row.text : L"untouched");
  }
}

TEST(FileVersion, FixedVersionIsReadFromTheFixedBlock) {
  uint32_t ms = 0, ls = 0;
  ASSERT_TRUE(sysfile::ReadFixedFileVersion(test::FixturePath("SYSFILE_TWO_TABLES_DLL"), &ms, &ls));
  EXPECT_EQ(ms, (5u << 16) | 3u);
  EXPECT_EQ(ls, (2600u << 16) | 65535u);

  ms = ls = 7;
  EXPECT_FALSE(sysfile::ReadFixedFileVersion(test::FixturePath("SYSFILE_NO_VERSION_DLL"), &ms, &ls));
  EXPECT_FALSE(sysfile::ReadFixedFileVersion(L"C:\\no\\such\\file.dll", &ms, &ls));
  EXPECT_EQ(ms, 7u);
  EXPECT_EQ(ls, 7u);
}

// Each row: is it a PE image, and the machine field when the file is long enough to hold one (0: not read).
TEST(FileVersion, PeImageNeedsMzAndTheSignatureAtTheStoredOffset) {
  test::ScratchFolder scratch(L"tessaro_pe_");
  const std::string x64 = "\x64\x86", x86("\x4c\x01", 2);
  struct Row {
    const wchar_t* name;
    std::string bytes;
    bool pe;
    uint16_t machine;
  } const rows[] = {
      {L"empty", "", false, 0},
      {L"mz_only", "MZ", false, 0},
      {L"short_header", Image("MZ", 64, kSignature).substr(0, 63), false, 0},
      {L"signature_after_header", Image("MZ", 64, kSignature + x64), true, 0x8664},
      {L"signature_further_on", Image("MZ", 128, std::string(64, 'x') + kSignature + x86), true, 0x014C},
      {L"no_machine_field", Image("MZ", 64, kSignature + "\x64"), true, 0},
      {L"wrong_magic", Image("ZM", 64, kSignature + x64), false, 0},
      {L"signature_not_zero_padded", Image("MZ", 64, std::string("PE\0\1", 4) + x64), false, 0},
      {L"signature_cut_short", Image("MZ", 64, std::string("PE\0", 3)), false, 0},
      {L"offset_past_the_end", Image("MZ", 4096, kSignature + x64), false, 0},
      {L"offset_near_4_gib", Image("MZ", 0xFFFFFFFEu, kSignature + x64), false, 0},
  };
  for (const Row& row : rows) {
    const std::wstring path = scratch.Path(row.name);
    ASSERT_TRUE(test::WriteFileBytes(path, row.bytes));
    const std::string name(row.name, row.name + wcslen(row.name));
    EXPECT_EQ(sysfile::IsPeImage(path), row.pe) << name;
    uint16_t machine = 7;
    EXPECT_EQ(sysfile::ReadPeMachine(path, &machine), row.machine != 0) << name;
    EXPECT_EQ(machine, row.machine != 0 ? row.machine : 7) << name;
  }
  uint16_t machine = 0;
  EXPECT_TRUE(sysfile::IsPeImage(test::FixturePath("SYSFILE_NO_VERSION_DLL")));
  ASSERT_TRUE(sysfile::ReadPeMachine(test::FixturePath("SYSFILE_NO_VERSION_DLL"), &machine));
  EXPECT_EQ(machine, sizeof(void*) == 8 ? 0x8664 : 0x014C);  // built by this build's compiler
  EXPECT_FALSE(sysfile::IsPeImage(scratch.Folder()));
  EXPECT_FALSE(sysfile::IsPeImage(scratch.Path(L"missing.dll")));
}

}  // namespace
