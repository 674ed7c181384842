// The keys that name a Windows release on the file server, the index names per build, and the server paths and
// local names of the lookup.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "sysfile/lookup_names.h"
#include "sysfile/name_lists.h"
#include "sysfile/system_key.h"

namespace sysfile {
namespace {

using RezIru::BuildArch;

SystemFacts Facts(uint32_t major, uint32_t minor, uint32_t sp, uint16_t language, bool x86 = true) {
  SystemFacts facts;
  facts.major = major;
  facts.minor = minor;
  facts.servicePackMajor = sp;
  facts.uiLanguage = language;
  facts.processorX86 = x86;
  return facts;
}

TEST(SystemKey, LanguageOnlyUpToVersionFive) {
  struct Row {
    SystemFacts facts;
    const wchar_t* key;
  } rows[] = {
      {Facts(5, 1, 3, 2052), L"0501.0300.2052"},
      {Facts(5, 1, 0, 1033), L"0501.0000.1033"},
      {Facts(5, 2, 2, 1041), L"0502.0200.1041"},
      {Facts(6, 0, 2, 2052), L"0600.0200.0000"},  // Vista on: no language
      {Facts(6, 1, 0, 1033), L"0601.0000.0000"},
      {Facts(10, 0, 0, 2052), L"1000.0000.0000"},
      {Facts(4, 0, 6, 65535), L"0400.0600.65535"},  // wider than its field: printed whole, never cut
  };
  for (const Row& row : rows) EXPECT_EQ(row.key, SystemKey(row.facts));
}

TEST(SystemKey, IndexNamesForTheEighteenKeysOnly) {
  const std::set<std::wstring> keys(IndexedSystemKeys().begin(), IndexedSystemKeys().end());
  EXPECT_EQ(18u, keys.size()) << "a key is listed twice";
  for (const std::wstring key : IndexedSystemKeys()) {
    SCOPED_TRACE(std::string(key.begin(), key.end()));
    if (key == L"0600.0200.0000") {
      EXPECT_EQ(L"0600.0200.0000.idx", IndexFileName(key, BuildArch::kX86));
      EXPECT_EQ(L"0600.0200.0000.x64.idx", IndexFileName(key, BuildArch::kX64));
    } else {
      EXPECT_EQ(key + L"sysfix.idx", IndexFileName(key, BuildArch::kX86));
      EXPECT_EQ(key + L".x64sysfix.idx", IndexFileName(key, BuildArch::kX64));
    }
  }
  // Every key the table lists, for both languages and service packs of XP and 2003, and Vista and 7 as named.
  for (uint32_t sp = 0; sp <= 3; ++sp) {
    for (uint16_t language : {1033, 2052}) {
      EXPECT_EQ(1u, keys.count(SystemKey(Facts(5, 1, sp, language))));
      if (sp <= 2) {
        EXPECT_EQ(1u, keys.count(SystemKey(Facts(5, 2, sp, language))));
      }
    }
  }
  // Without an index: Windows 7 SP1, Vista SP3, XP in another language, 2003 SP3, a key that differs in case
  // or length.
  for (const wchar_t* key : {L"0601.0100.0000", L"0600.0300.0000", L"0501.0300.1041", L"0502.0300.2052",
                             L"0501.0300.2052 ", L"", L"0501.0300.2052sysfix.idx"}) {
    EXPECT_EQ(L"", IndexFileName(key, BuildArch::kX86));
    EXPECT_EQ(L"", IndexFileName(key, BuildArch::kX64));
  }
}

TEST(SystemKey, VersionKeyAndCleanFileFolder) {
  EXPECT_EQ(L"0501.0300.2052.0800", VersionKey(Facts(5, 1, 3, 2052), 800));
  EXPECT_EQ(L"0501.0300.2052.0800.x64", VersionKey(Facts(5, 1, 3, 2052, false), 800));
  EXPECT_EQ(L"0601.0100.0000.0800.x64", VersionKey(Facts(6, 1, 1, 1033, false), 800));
  EXPECT_EQ(L"0600.0000.0000.0700", VersionKey(Facts(6, 0, 0, 1033), 700));
  EXPECT_EQ(L"0502.0100.1033.0000", VersionKey(Facts(5, 2, 1, 1033), 0));
  EXPECT_EQ(L"0501.0300.2052", CleanFileKeyFolder(L"0501.0300.2052", BuildArch::kX86));
  EXPECT_EQ(L"0501.0300.2052.x64", CleanFileKeyFolder(L"0501.0300.2052", BuildArch::kX64));
}

TEST(LookupNames, ServerPathsAndLocalNames) {
  const std::wstring md5 = L"0123456789abcdef0123456789abcdef";
  EXPECT_EQ(L"wininet.dll", LookupName(L"wininet.dll", BuildArch::kX86));
  EXPECT_EQ(L"wininet.dll.x64", LookupName(L"wininet.dll", BuildArch::kX64));
  // The browser list's "WININET.dll" asks for the published lower-case answer.
  EXPECT_EQ(L"wininet.dll.x64", LookupName(L"WININET.dll", BuildArch::kX64));
  EXPECT_EQ(L"/wfile/sys3_info/wininet.dll.x64.json", SysInfoUrlPath(L"wininet.dll.x64"));
  EXPECT_EQ(L"/wfile/sys3_info/wininet.dll.json.sig", SysInfoSignatureUrlPath(L"wininet.dll"));
  EXPECT_EQ(L"/wfile/sys3_common/" + md5, SysCommonUrlPath(md5));
  EXPECT_EQ(L"/wfile/def_sys/0501.0300.2052.0800/urlmon.dll", DefSysUrlPath(L"0501.0300.2052.0800", L"urlmon.dll"));
  EXPECT_EQ(L"/wfile/common/crfile/0600.0200.0000.idx", IndexUrlPath(L"0600.0200.0000.idx"));
  EXPECT_EQ(L"/sysfiles2/files/0501.0300.2052/" + md5, CleanFileUrlPath(L"0501.0300.2052", BuildArch::kX86, md5));
  EXPECT_EQ(L"/sysfiles2/files/0501.0300.2052.x64/" + md5, CleanFileUrlPath(L"0501.0300.2052", BuildArch::kX64, md5));
  EXPECT_EQ(L"fileskb\\" + md5, CleanCopyCacheName(md5));
  EXPECT_EQ(L"urlmon.dll\\0501.0300.2052.0800", DefaultCopyCacheName(L"urlmon.dll", L"0501.0300.2052.0800"));
  // The GUID's bytes in their order in memory, each as two lower-case digits (a high nibble of 0 kept).
  const uint8_t guid[16] = {0x00, 0x01, 0x0A, 0xF0, 0xFF, 0x10, 0x7B, 0xC3, 0x5D, 0xE2, 0x09, 0x90, 0xAB, 0xCD, 0xEF, 0x42};
  EXPECT_EQ(L"sfm3kb_00010af0ff107bc35de20990abcdef42", TempFileName(guid));
}

TEST(NameLists, OddNamesAndRepeatsKeptAsStored) {
  const auto& names = SystemFolderNames();
  std::multiset<std::wstring> all(names.begin(), names.end());
  // Cleaning the list up (trimming, case folding, completing, removing repeats) would change which paths the
  // server's index is asked about.
  EXPECT_EQ(1u, all.count(L"msiexec.exe "));
  EXPECT_EQ(0u, all.count(L"msiexec.exe"));
  EXPECT_EQ(1u, all.count(L"npptools.dl"));
  EXPECT_EQ(1u, all.count(L"npptools.dll"));
  EXPECT_EQ(1u, all.count(L"MSgina.dll"));
  for (const wchar_t* repeated : {L"sndvol32.exe", L"msimg32.dll", L"ntmssvc.dll", L"comdlg32.dll"}) {
    EXPECT_EQ(2u, all.count(repeated));
  }
  EXPECT_EQ(60u, std::set<std::wstring>(names.begin(), names.end()).size());
  EXPECT_STREQ(L"winabc.ime", names.front());
  EXPECT_STREQ(L"ersvc.dll", names.back());
  EXPECT_STREQ(L"TesSafe.sys", DriverFolderNames()[1]);
  for (const BrowserFile& file : BrowserFiles()) EXPECT_STREQ(L"\\SystemRoot\\System32", file.folder);
  EXPECT_STREQ(L"WININET.dll", BrowserFiles()[4].name);
  EXPECT_STREQ(L"shdocvw.exe", BrowserFiles()[9].name);
}

}  // namespace
}  // namespace sysfile
