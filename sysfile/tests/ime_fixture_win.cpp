/*
 * Seeds a prefix with healthy input-method and logon settings and lets them be taken back. The
 * constructor registers every touched key with the guard before Prepare writes anything. Prepare
 * then writes layouts, the Preload list, the text-services DWORDs and the Winlogon values, and
 * makes the good IME file in the system folder. Every file it creates or runs goes into
 * m_madeFiles, which the destructor deletes once the holders have stopped. ValuesOf, SetValues and
 * ClearValues are the registry reads and writes the tests compare.
 */
#include "sysfile/tests/ime_fixture_win.h"

#include "support/win/tools_log_win.h"
#include "sysfile/system_facts_win.h"

namespace test {
namespace {

// Opens the key, or creates it if absent, with full access in the requested view. Any failure
// gives nullptr, and callers then skip the key.
HKEY Create(HKEY root, const std::wstring& path, REGSAM view) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return nullptr;
  return key;
}

// Enumerates by index until RegEnumValueW fails, either at the end of the list or on a name too
// long for the 512-character buffer. The returned count excludes the terminator, so each name
// keeps its exact length.
std::vector<std::wstring> ValueNames(HKEY key) {
  std::vector<std::wstring> names;
  for (DWORD i = 0;; ++i) {
    wchar_t name[512];
    DWORD count = 512;
    if (RegEnumValueW(key, i, name, &count, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.emplace_back(name, count);
  }
  return names;
}

}  // namespace

std::map<std::wstring, std::wstring> ValuesOf(HKEY root, const std::wstring& path, REGSAM view) {
  std::map<std::wstring, std::wstring> values;
  HKEY key = nullptr;
  // A key that cannot be opened yields an empty map, just like a key with no values.
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS) return values;
  for (const std::wstring& name : ValueNames(key)) {
    DWORD type = 0, size = 0;
    // This first query only learns the size.
    RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size);
    // The two extra zero bytes end a REG_SZ stored without its terminator in a wide null. For
    // example, "US" stored in 4 bytes gets a 6-byte buffer whose last two bytes are zero.
    std::vector<BYTE> data(size + 2);
    RegQueryValueExW(key, name.c_str(), nullptr, &type, data.data(), &size);
    if (type == REG_SZ) {
      values[name] = std::wstring(reinterpret_cast<const wchar_t*>(data.data()));
    } else if (type == REG_DWORD && size == 4) {
      values[name] = L"dword:" + std::to_wstring(*reinterpret_cast<const DWORD*>(data.data()));
    } else {
      values[name] = L"type:" + std::to_wstring(type);
    }
  }
  RegCloseKey(key);
  return values;
}

void SetValues(HKEY root, const std::wstring& path, const std::map<std::wstring, std::wstring>& strings, REGSAM view) {
  HKEY key = Create(root, path, view);
  if (!key) return;
  for (const auto& value : strings) {
    // The size counts the terminating null: "US" is written as (2+1)*2 = 6 bytes.
    RegSetValueExW(key, value.first.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.second.c_str()),
                   static_cast<DWORD>((value.second.size() + 1) * sizeof(wchar_t)));
  }
  RegCloseKey(key);
}

bool ClearValues(HKEY root, const std::wstring& path, REGSAM view) {
  HKEY key = Create(root, path, view);
  if (!key) return false;
  // Names are collected before deleting, so removals do not shift the enumeration indexes.
  for (const std::wstring& name : ValueNames(key)) RegDeleteValueW(key, name.c_str());
  // Re-reading the names means a value that could not be deleted makes the call report false.
  const bool empty = ValueNames(key).empty();
  RegCloseKey(key);
  return empty;
}

std::string Ansi(const std::wstring& text) {
  std::string ansi;
  ToThreadAnsi(text.data(), text.size(), &ansi);
  return ansi;
}

HealthyMachine::HealthyMachine() : m_data(L"tessaro_ime_") {
  // Tracking happens before Prepare writes, so the guard can put each key back as it was.
  m_keys.Track(HKEY_CURRENT_USER, L"Software\\Microsoft\\CTF");
  m_keys.Track(HKEY_CURRENT_USER, L"Software\\Microsoft\\CTF\\MSUTB");
  m_keys.Track(HKEY_CURRENT_USER, L"Software\\Microsoft\\CTF\\LangBar");
  m_keys.Track(HKEY_CURRENT_USER, L"Keyboard Layout");
  m_keys.Track(HKEY_CURRENT_USER, kPreload);
  m_keys.Track(HKEY_CURRENT_USER, kSubstitutes);
  for (const wchar_t* id : {L"00000804", L"00000409", kGoodIme, kBrokenIme}) {
    m_keys.Track(HKEY_LOCAL_MACHINE, kLayouts + std::wstring(id));
  }
  // Logon reads the 64-bit view; so do the tests (a 32-bit process on 64-bit Windows would see another copy).
  m_keys.Track(HKEY_LOCAL_MACHINE, kWinlogon, KEY_WOW64_64KEY);
}

HealthyMachine::~HealthyMachine() {
  // Holders end first, so their images are no longer in use when the files are deleted.
  m_started.clear();
  m_languageBar.reset();
  for (const std::wstring& file : m_madeFiles) {
    // Tries up to 50 times at 100 ms, about 5 s per file. It stops as soon as the delete succeeds
    // or the file is already gone.
    for (int attempt = 0; attempt < 50 && !DeleteFileW(file.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND;
         ++attempt) {
      Sleep(100);  // an ended holder's image is released a moment after it exits
    }
  }
}

::testing::AssertionResult HealthyMachine::Prepare() {
  // The facts supply the system folder and the major version used below.
  if (FAILED(sysfile::ReadSystemFacts(&m_facts))) return ::testing::AssertionFailure() << "no system facts";
  const std::wstring system = m_facts.systemFolder + L"\\";
  // Layouts as Windows registers them: a plain one on the US keyboard driver, and input methods.
  SetValues(HKEY_LOCAL_MACHINE, kLayouts + std::wstring(L"00000804"),
            {{L"Layout File", L"KBDUS.DLL"}, {L"Layout Text", L"Chinese (Simplified) - US Keyboard"}});
  SetValues(HKEY_LOCAL_MACHINE, kLayouts + std::wstring(L"00000409"),
            {{L"Layout File", L"KBDUS.DLL"}, {L"Layout Text", L"US"}});
  SetValues(HKEY_LOCAL_MACHINE, kLayouts + std::wstring(kGoodIme),
            {{L"Layout File", L"KBDUS.DLL"}, {L"IME File", kGoodImeFile}});
  SetValues(HKEY_LOCAL_MACHINE, kLayouts + std::wstring(kBrokenIme),
            {{L"Layout File", L"KBDUS.DLL"}, {L"IME File", kBrokenImeFile}});
  const std::wstring imeFile = system + kGoodImeFile;
  if (!WriteFileBytes(imeFile, "ime")) return ::testing::AssertionFailure() << "cannot write the IME file";
  m_madeFiles.push_back(imeFile);
  // Removing any leftover file keeps kBrokenIme's layout pointing at a missing file.
  DeleteFileW((system + kBrokenImeFile).c_str());

  // Both lists are emptied so that only the two Preload entries written next remain.
  if (!ClearValues(HKEY_CURRENT_USER, kPreload) || !ClearValues(HKEY_CURRENT_USER, kSubstitutes)) {
    return ::testing::AssertionFailure() << "cannot empty the keyboard-layout list";
  }
  SetValues(HKEY_CURRENT_USER, kPreload, {{L"1", SystemLayout()}, {L"2", kGoodIme}});
  if (!SetDword(HKEY_CURRENT_USER, L"Software\\Microsoft\\CTF", L"Disable Thread Input Manager", 0) ||
      !SetDword(HKEY_CURRENT_USER, L"Software\\Microsoft\\CTF\\MSUTB", L"ShowDeskBand", 1) ||
      !SetDword(HKEY_CURRENT_USER, L"Software\\Microsoft\\CTF\\LangBar", L"ShowStatus", 4)) {
    return ::testing::AssertionFailure() << "cannot write the text-services values";
  }
  SetValues(HKEY_LOCAL_MACHINE, kWinlogon,
            {{L"Userinit", system + L"userinit.exe,"}, {L"Shell", L"Explorer.exe"}}, KEY_WOW64_64KEY);
  if (m_facts.major <= 5) {
    const std::wstring ctfmon = system + L"ctfmon.exe";
    // The path is recorded before starting, so the destructor removes the file even if the start
    // fails.
    m_madeFiles.push_back(ctfmon);
    m_languageBar.reset(new RunningHolder(ctfmon));
    if (!m_languageBar->Started()) return ::testing::AssertionFailure() << "the language bar stand-in did not start";
  }
  return ::testing::AssertionSuccess();
}

RunningHolder* HealthyMachine::StartHolderAt(const std::wstring& path) {
  // The path is recorded first, so the file is deleted at teardown even when the holder never
  // started.
  m_madeFiles.push_back(path);
  m_started.emplace_back(new RunningHolder(path));
  return m_started.back().get();
}

}  // namespace test
