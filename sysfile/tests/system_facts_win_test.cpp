// The facts read from the APIs against what the test prefix was made as, and the browser level from keys and
// values seeded in the prefix's registry (each removed again afterwards).
#include "sysfile/system_facts_win.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sysfile/tests/seeded_key_win.h"

namespace {

// The Windows version the prefix was made to report ("winxp", "win7": tests/wine/prefix).
std::wstring PrefixWindowsVersion() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Wine", 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return L"";
  wchar_t value[64] = {};
  DWORD length = sizeof value - sizeof value[0];
  DWORD type = 0;
  LONG err = RegQueryValueExW(key, L"Version", nullptr, &type, reinterpret_cast<BYTE*>(value), &length);
  RegCloseKey(key);
  return err == ERROR_SUCCESS && type == REG_SZ ? value : L"";
}

bool SameText(const std::wstring& a, const std::wstring& b) { return lstrcmpiW(a.c_str(), b.c_str()) == 0; }

TEST(SystemFacts, ReadWhatThePrefixIs) {
  struct Expected {
    const wchar_t* prefixVersion;
    uint32_t major, minor, servicePack;
    uint16_t language;  // the prefixes' locales: winxp runs as zh_CN, win7 as en_US
  } const rows[] = {{L"winxp", 5, 1, 3, 2052}, {L"win7", 6, 1, 1, 1033}};
  const std::wstring prefixVersion = PrefixWindowsVersion();
  const Expected* expected = nullptr;
  for (const Expected& row : rows) {
    if (prefixVersion == row.prefixVersion) expected = &row;
  }
  ASSERT_NE(expected, nullptr) << "a test prefix reports a Windows version made by tests/wine/prefix";

  sysfile::SystemFacts facts;
  ASSERT_EQ(sysfile::ReadSystemFacts(&facts), S_OK);
  EXPECT_EQ(facts.major, expected->major);
  EXPECT_EQ(facts.minor, expected->minor);
  EXPECT_EQ(facts.servicePackMajor, expected->servicePack);
  EXPECT_EQ(facts.uiLanguage, expected->language);

  // x86 as far as this process is told; 64-bit as the machine really is.
  EXPECT_EQ(facts.processorX86, sizeof(void*) == 4);
  SYSTEM_INFO native = {};
  GetNativeSystemInfo(&native);
  EXPECT_EQ(facts.os64, native.wProcessorArchitecture != PROCESSOR_ARCHITECTURE_INTEL);

  wchar_t systemRoot[MAX_PATH] = {};
  ASSERT_GT(GetEnvironmentVariableW(L"SystemRoot", systemRoot, MAX_PATH), 0u);
  EXPECT_TRUE(SameText(facts.windowsFolder, systemRoot)) << std::string(facts.windowsFolder.begin(), facts.windowsFolder.end());
  EXPECT_TRUE(SameText(facts.systemFolder, facts.windowsFolder + L"\\system32"))
      << std::string(facts.systemFolder.begin(), facts.systemFolder.end());
}

// The Updates tree, in the view a seeded key is made in.
const wchar_t kXpProduct[] = L"SOFTWARE\\Microsoft\\Updates\\Windows XP\\SP0";
const wchar_t kServerProduct[] = L"SOFTWARE\\Microsoft\\Updates\\Windows Server 2003\\SP0";

TEST(BrowserLevel, FromTheUpdatesTreeOnXpAndServer2003) {
  for (const wchar_t* product : {kXpProduct, kServerProduct}) {
    for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
      ASSERT_FALSE(test::KeyExists(product, view)) << "the prefix must start without the browser updates";
    }
  }
  struct Row {
    uint32_t major, minor;
    std::vector<std::wstring> seeded;  // in the 64-bit view
    uint32_t level;
  } const rows[] = {
      {5, 1, {}, 600},
      {5, 1, {kXpProduct + std::wstring(L"\\IE7")}, 700},
      {5, 1, {kXpProduct + std::wstring(L"\\IE7"), kXpProduct + std::wstring(L"\\IE8")}, 800},
      {5, 1, {kServerProduct + std::wstring(L"\\IE8")}, 600},  // another product's update
      {5, 2, {kServerProduct + std::wstring(L"\\IE7")}, 700},
      {5, 2, {kXpProduct + std::wstring(L"\\IE8")}, 600},
      {5, 1, {kXpProduct + std::wstring(L"\\IE8\\KB974455")}, 800},
      {5, 1, {kXpProduct + std::wstring(L"\\IE9")}, 600},
  };
  for (const Row& row : rows) {
    std::vector<std::unique_ptr<test::SeededKey>> keys;
    for (const std::wstring& path : row.seeded) {
      keys.push_back(std::make_unique<test::SeededKey>(path, KEY_WOW64_64KEY));
      ASSERT_TRUE(keys.back()->Made());
    }
    sysfile::SystemFacts facts;
    facts.major = row.major;
    facts.minor = row.minor;
    EXPECT_EQ(sysfile::ReadBrowserLevel(facts), row.level) << row.major << "." << row.minor << " with "
                                                            << row.seeded.size() << " keys";
    while (!keys.empty()) keys.pop_back();  // the last made first: an earlier key may be its parent
  }
}

// Updates live in the 64-bit view of 64-bit Windows; what only the 32-bit view holds is not installed there.
// 32-bit Windows has one view, which both flags name.
TEST(BrowserLevel, ReadsTheSystemsOwnRegistryView) {
  SYSTEM_INFO native = {};
  GetNativeSystemInfo(&native);
  const bool os64 = native.wProcessorArchitecture != PROCESSOR_ARCHITECTURE_INTEL;
  sysfile::SystemFacts xp;
  xp.major = 5;
  xp.minor = 1;
  {
    test::SeededKey key(kXpProduct + std::wstring(L"\\IE8"), KEY_WOW64_64KEY);
    ASSERT_TRUE(key.Made());
    EXPECT_EQ(sysfile::ReadBrowserLevel(xp), 800u);
  }
  {
    test::SeededKey key(kXpProduct + std::wstring(L"\\IE8"), KEY_WOW64_32KEY);
    ASSERT_TRUE(key.Made());
    EXPECT_EQ(sysfile::ReadBrowserLevel(xp), os64 ? 600u : 800u);
  }
}

// Puts the value "Version" of HKLM\SOFTWARE\Microsoft\Internet Explorer back as it was when it goes.
class InternetExplorerVersion {
public:
  InternetExplorerVersion() {
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &m_key, nullptr);
    DWORD length = 0;
    if (m_key && RegQueryValueExW(m_key, L"Version", nullptr, &m_type, nullptr, &length) == ERROR_SUCCESS) {
      m_saved.resize(length);
      m_had = RegQueryValueExW(m_key, L"Version", nullptr, &m_type, m_saved.data(), &length) == ERROR_SUCCESS;
      m_saved.resize(length);
    }
  }
  InternetExplorerVersion(const InternetExplorerVersion&) = delete;
  InternetExplorerVersion& operator=(const InternetExplorerVersion&) = delete;
  ~InternetExplorerVersion() {
    if (!m_key) return;
    if (m_had) RegSetValueExW(m_key, L"Version", 0, m_type, m_saved.data(), static_cast<DWORD>(m_saved.size()));
    else RegDeleteValueW(m_key, L"Version");
    RegCloseKey(m_key);
  }
  bool Set(const wchar_t* text) {
    if (!text) return RegDeleteValueW(m_key, L"Version") == ERROR_SUCCESS || !m_had;
    return RegSetValueExW(m_key, L"Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                          static_cast<DWORD>((lstrlenW(text) + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
  }

private:
  static constexpr const wchar_t* kKey = L"SOFTWARE\\Microsoft\\Internet Explorer";
  HKEY m_key = nullptr;
  DWORD m_type = REG_NONE;
  bool m_had = false;
  std::vector<BYTE> m_saved;
};

TEST(BrowserLevel, FromTheInstalledVersionOnVista) {
  InternetExplorerVersion version;
  struct Row {
    const wchar_t* value;  // null: no value
    uint32_t level;
  } const rows[] = {
      {L"7.0.6000.16386", 700}, {L"8.0.6001.18702", 800}, {L"9.0.8112.16421", 900},
      {nullptr, 700},           {L"", 700},               {L"IE", 700},
      {L"0.5", 700},            {L"100.0", 700},
  };
  sysfile::SystemFacts vista;
  vista.major = 6;
  vista.minor = 0;
  for (const Row& row : rows) {
    ASSERT_TRUE(version.Set(row.value));
    EXPECT_EQ(sysfile::ReadBrowserLevel(vista), row.level) << (row.value ? std::string(row.value, row.value + lstrlenW(row.value)) : "none");
  }
}

TEST(BrowserLevel, FixedOrNoneForOtherVersions) {
  struct Row {
    uint32_t major, minor, level;
  } const rows[] = {{6, 1, 800}, {6, 2, 0}, {5, 0, 0}, {10, 0, 0}};
  for (const Row& row : rows) {
    sysfile::SystemFacts facts;
    facts.major = row.major;
    facts.minor = row.minor;
    EXPECT_EQ(sysfile::ReadBrowserLevel(facts), row.level) << row.major << "." << row.minor;
  }
}

}  // namespace
