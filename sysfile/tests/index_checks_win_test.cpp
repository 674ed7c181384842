// The structure check and the version check on a scratch Windows folder: the index built here with WriteIndex
// for these paths, the known-version rows given as the table argument, what is signed given by the seam.
// File names are chosen that Wine has no module of: Wine answers a version query about a file named like its
// own module with that module's resource, wherever the file lies.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "support/digest/md5.h"
#include "sysfile/index_checks_win.h"
#include "sysfile/index_file.h"
#include "sysfile/system_key.h"
#include "tests/win/file_bytes_win.h"
#include "tests/win/scratch_folder_win.h"

namespace {

// FileVersion text of the fixture: "5.3.2600.5512 (xpsp.080413-0845)" (its last translation).
std::string VersionFixture() { return test::ReadFileBytes(_wgetenv(L"SYSFILE_TWO_TABLES_DLL")); }
std::string NoVersionFixture() { return test::ReadFileBytes(_wgetenv(L"SYSFILE_NO_VERSION_DLL")); }

const char kOtherMd5[] = "0123456789abcdef0123456789abcdef";

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }
std::string Md5Hex(const std::string& bytes) { return RezIru::Md5Hex(RezIru::Md5Of(bytes.data(), bytes.size())); }

RezIru::Md5Digest FromHex(const std::string& hex) {
  RezIru::Md5Digest digest{};
  for (size_t i = 0; i < digest.size(); ++i) digest[i] = static_cast<uint8_t>(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
  return digest;
}

// Signed where the test says so; remembers what it was asked about.
class PathSignature final : public sysfile::ISignatureTest {
public:
  bool IsSigned(const std::wstring& path) override {
    asked.insert(path);
    return signedPaths.count(path) != 0;
  }
  std::set<std::wstring> signedPaths, asked;
};

class IndexChecksTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(VersionFixture().empty()) << "SYSFILE_TWO_TABLES_DLL";
    ASSERT_FALSE(NoVersionFixture().empty()) << "SYSFILE_NO_VERSION_DLL";
    m_facts.major = 5;
    m_facts.minor = 1;
    m_facts.servicePackMajor = 3;
    m_facts.uiLanguage = 2052;
    // The Windows folder in another case than the paths below: normalisation must not care.
    m_facts.windowsFolder = m_root.Folder() + L"\\WINDOWS";
    m_facts.systemFolder = m_root.Folder() + L"\\windows\\system32";
    ASSERT_TRUE(CreateDirectoryW(m_facts.windowsFolder.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(m_facts.systemFolder.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((m_facts.systemFolder + L"\\drivers").c_str(), nullptr));
    m_seams.signatureTest = &m_signature;
  }

  std::wstring System(const wchar_t* name) const { return m_facts.systemFolder + L"\\" + name; }
  void Put(const std::wstring& path, const std::string& bytes) { ASSERT_TRUE(test::WriteFileBytes(path, bytes)); }
  // The index knows path with this clean MD5.
  void Index(const std::wstring& path, const std::string& md5) {
    m_records.push_back(
        {sysfile::IndexPathKey(sysfile::NormalizeIndexPath(path, m_facts.windowsFolder)), FromHex(md5)});
  }
  std::string IndexBytes() const {
    std::string bytes;
    EXPECT_TRUE(sysfile::WriteIndex(m_records, &bytes));
    return bytes;
  }
  static std::vector<std::wstring> Paths(const std::vector<sysfile::DamagedFile>& damaged) {
    std::vector<std::wstring> paths;
    for (const auto& file : damaged) paths.push_back(file.path);
    std::sort(paths.begin(), paths.end());
    return paths;
  }

  test::ScratchFolder m_root{L"tessaro_index_checks_"};
  sysfile::SystemFacts m_facts;
  sysfile::IndexedRepairSeams m_seams;
  PathSignature m_signature;
  std::vector<sysfile::IndexRecord> m_records;
};

TEST_F(IndexChecksTest, StructureCheck) {
  const std::string noVersion = NoVersionFixture();
  Index(System(L"comd32.dll"), kOtherMd5);              // missing: damaged
  Put(System(L"dnaapi.dll"), "not a PE image");          // garbage: damaged
  Index(System(L"dnaapi.dll"), kOtherMd5);
  Put(System(L"winabc.ime"), noVersion);                 // no version, the index's bytes: intact
  Index(System(L"winabc.ime"), Md5Hex(noVersion));
  Put(System(L"npptools.dl"), noVersion);                // no version, other bytes: damaged
  Index(System(L"npptools.dl"), kOtherMd5);
  Index(System(L"ntmssvc.dll"), kOtherMd5);              // listed twice, missing: one entry
  Put(System(L"spupdsvc.exe"), VersionFixture());        // a PE with a version: intact whatever its bytes
  Index(System(L"spupdsvc.exe"), kOtherMd5);
  Put(System(L"srsvc.dll"), "garbage the index does not know");
  Index(m_facts.systemFolder + L"\\drivers\\TesSafe.sys", kOtherMd5);
  Index(m_facts.windowsFolder + L"\\regedit.exe", kOtherMd5);

  std::vector<sysfile::DamagedFile> damaged;
  sysfile::CheckStructure(m_facts, IndexBytes(), m_seams, &damaged);
  std::vector<std::wstring> expected = {System(L"comd32.dll"), System(L"dnaapi.dll"), System(L"npptools.dl"),
                                        System(L"ntmssvc.dll"), m_facts.systemFolder + L"\\drivers\\TesSafe.sys",
                                        m_facts.windowsFolder + L"\\regedit.exe"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(expected, Paths(damaged));
  for (const auto& file : damaged) EXPECT_EQ(Wide(kOtherMd5), file.cleanMd5);

  // No index: nothing is found; a path already recorded is not recorded again.
  std::vector<sysfile::DamagedFile> none;
  sysfile::CheckStructure(m_facts, "", m_seams, &none);
  EXPECT_TRUE(none.empty());
  sysfile::CheckStructure(m_facts, IndexBytes(), m_seams, &damaged);
  EXPECT_EQ(expected.size(), damaged.size());
}

TEST_F(IndexChecksTest, VersionCheck) {
  const std::string fixture = VersionFixture();
  const std::wstring key = sysfile::SystemKey(m_facts);
  ASSERT_EQ(L"0501.0300.2052", key);
  struct Row {
    const wchar_t* name;
    const wchar_t* rowText;  // the release's text; the file's is 5.3.2600.5512 (xpsp.080413-0845)
    bool isSigned;
    bool clean;      // the index's MD5 is the file's
    bool indexed;
    bool damaged;
  } rows[] = {
      {L"older.dll", L"5.3.2600.6000", true, false, true, true},
      {L"older_clean.dll", L"5.3.2600.6000", false, true, true, false},  // MD5 is the final word
      // Older by number, newer by code units ('5' above '1'): replaced even though signed.
      {L"older_by_number.dll", L"5.3.2600.10000", true, false, true, true},
      // Newer by number, older by code units: kept when signed, replaced unsigned.
      {L"newer_signed.dll", L"5.3.2600.600", true, false, true, false},
      {L"newer_unsigned.dll", L"5.3.2600.600", false, false, true, true},
      {L"newer_unsigned_clean.dll", L"5.3.2600.600", false, true, true, false},
      {L"equal.dll", L"5.3.2600.5512 (xpsp.080413-0845)", false, false, true, false},
      {L"not_indexed.dll", L"5.3.2600.6000", false, false, false, false},
      {L"missing.dll", L"5.3.2600.6000", false, false, true, false},  // no text to compare: the structure check's
  };
  std::vector<sysfile::KnownVersionRow> table;
  std::vector<std::wstring> expected;
  for (const Row& row : rows) {
    const std::wstring path = System(row.name);
    if (std::wstring(row.name) != L"missing.dll") Put(path, fixture);
    if (row.indexed) Index(path, row.clean ? Md5Hex(fixture) : kOtherMd5);
    if (row.isSigned) m_signature.signedPaths.insert(path);
    if (row.damaged) expected.push_back(path);
    table.push_back({key.c_str(), row.name, row.rowText});
  }
  // Another release's row and a name listed twice for this one.
  Put(System(L"other_key.dll"), fixture);
  Index(System(L"other_key.dll"), kOtherMd5);
  table.push_back({L"0600.0000.0000", L"other_key.dll", L"9.0"});
  table.push_back({key.c_str(), L"older.dll", L"5.3.2600.7000"});
  m_seams.versions = {table.data(), table.size()};

  std::vector<sysfile::DamagedFile> damaged;
  sysfile::CheckVersions(m_facts, IndexBytes(), m_seams, &damaged);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(expected, Paths(damaged));
  // An equal text is never examined further: not even the signature is asked.
  EXPECT_EQ(0u, m_signature.asked.count(System(L"equal.dll")));

  // Paths the structure check recorded are not recorded twice; no index finds nothing.
  std::vector<sysfile::DamagedFile> recorded = {{System(L"older.dll"), Wide(kOtherMd5)}};
  sysfile::CheckVersions(m_facts, IndexBytes(), m_seams, &recorded);
  EXPECT_EQ(expected.size(), recorded.size());
  std::vector<sysfile::DamagedFile> none;
  sysfile::CheckVersions(m_facts, "", m_seams, &none);
  EXPECT_TRUE(none.empty());
}

TEST(IndexChecks, RunsFileChecksExceptI686On64BitWindows) {
  sysfile::SystemFacts facts;
  facts.os64 = false;
  EXPECT_TRUE(sysfile::RunsFileChecks(facts));
  facts.os64 = true;
  // The x86-64 build sees the 64-bit system folder, which its index describes; the i686 build does not.
  EXPECT_EQ(RezIru::ThisBuildArch() == RezIru::BuildArch::kX64, sysfile::RunsFileChecks(facts));
}

}  // namespace
