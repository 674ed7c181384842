// The input-method check: the language bar and the text-services values, then the user's keyboard-layout list,
// each layout looked up under HKEY_LOCAL_MACHINE. Every problem is one Tools.log line (texts as Tools.log readers
// know them) and the check goes on, except when the list itself cannot be read.
#include <vector>

#include "sysfile/input_logon_win.h"
#include "support/win/tools_log_win.h"
#include "sysfile/input_settings_win.h"
#include "sysfile/preload_list.h"

namespace sysfile {
namespace {

constexpr uint16_t kChineseUi = 2052;

// Version 5: the language bar runs and shows its desk band. Later versions run it differently.
bool CheckLanguageBar(const SystemFacts& facts, std::string* logText) {
  if (facts.major > 5) return true;
  bool good = true;
  if (FindLanguageBarProcess() == 0) {
    AppendThreadAnsi(logText, L"ctfmon.exe not run\r\n");
    good = false;
  }
  RezIru::RegKey msutb = OpenForReading(HKEY_CURRENT_USER, kMsutbKey);
  if (!msutb) return false;
  DWORD show = 0;
  if (!ReadDword(msutb.get(), L"ShowDeskBand", &show) || show != 1) {
    AppendThreadAnsi(logText, L"HKEY_CURRENT_USER\\Software\\Microsoft\\CTF\\MSUTB ShowDeskBand\r\n");
    good = false;
  }
  return good;
}

bool CheckTextServices(std::string* logText) {
  bool good = true;
  RezIru::RegKey ctf = OpenForReading(HKEY_CURRENT_USER, kCtfKey);
  DWORD disabled = 0;
  if (ctf && ReadDword(ctf.get(), kThreadInputValue, &disabled) && disabled == 1) {
    AppendThreadAnsi(logText, L"HKEY_CURRENT_USER\\Software\\Microsoft\\CTF Disable Thread Input Manager\r\n");
    good = false;
  }
  RezIru::RegKey langBar = OpenForReading(HKEY_CURRENT_USER, kLangBarKey);
  if (!langBar) return false;
  DWORD status = 0;
  if (!ReadDword(langBar.get(), L"ShowStatus", &status) || status != 4) {
    AppendThreadAnsi(logText, L"HKEY_CURRENT_USER\\Software\\Microsoft\\CTF\\LangBar ShowStatus \r\n");
    good = false;
  }
  return good;
}

// The layout's key under HKEY_LOCAL_MACHINE; a user's substitute names the layout that really loads, so it is
// looked at first, and the identifier itself when the substitute has no key.
RezIru::RegKey OpenLayout(const std::wstring& id) {
  if (!IsLayoutId(id)) return RezIru::RegKey();
  RezIru::RegKey substitutes = OpenForReading(HKEY_CURRENT_USER, kSubstitutesKey);
  std::wstring substitute;
  if (substitutes && ReadString(substitutes.get(), id.c_str(), &substitute) && IsLayoutId(substitute)) {
    RezIru::RegKey key = OpenForReading(HKEY_LOCAL_MACHINE, kLayoutsKey + substitute);
    if (key) return key;
  }
  return OpenForReading(HKEY_LOCAL_MACHINE, kLayoutsKey + id);
}

// One entry of the list: true when it is a layout that loads.
bool CheckLayout(const SystemFacts& facts, const std::wstring& id, InputMethodState* state, std::string* logText) {
  if (facts.uiLanguage == kChineseUi && id == L"00000409") {
    state->layouts.push_back(L"00000804");
    state->usLayout = true;
    AppendThreadAnsi(logText, L"eng keyboard\r\n");
    return false;
  }
  RezIru::RegKey layout = OpenLayout(id);
  if (!layout) {
    AppendThreadAnsi(logText, L"SYSTEM\\CurrentControlSet\\Control\\Keyboard Layouts\\ not exist \r\n");
    return false;
  }
  std::wstring imeFile;
  if (!ReadString(layout.get(), L"IME File", &imeFile)) {
    std::wstring layoutFile;
    if (ReadString(layout.get(), L"Layout File", &layoutFile) && ContainsNoCase(layoutFile, L"kbdus.dll")) {
      state->usLayout = true;
    }
    state->layouts.push_back(id);
    return true;
  }
  const std::wstring path = facts.systemFolder + L"\\" + imeFile;
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (imeFile.empty() || attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    AppendThreadAnsi(logText, path + L"not exist \r\n");
    return false;
  }
  if (ContainsNoCase(imeFile, L"sogou")) state->sogou = true;
  state->layouts.push_back(id);
  return true;
}

// The Preload values' data in registry order; non-string data reads as empty (no layout).
bool ReadPreload(std::vector<std::wstring>* ids) {
  RezIru::RegKey preload = OpenForReading(HKEY_CURRENT_USER, kPreloadKey);
  if (!preload) return false;
  for (DWORD index = 0;; ++index) {
    wchar_t name[256];
    DWORD nameCount = 256;
    const LONG err = RegEnumValueW(preload.get(), index, name, &nameCount, nullptr, nullptr, nullptr, nullptr);
    if (err == ERROR_NO_MORE_ITEMS) break;
    if (err != ERROR_SUCCESS) continue;  // a name too long for a Preload entry: not one of ours
    std::wstring id;
    ReadString(preload.get(), std::wstring(name, nameCount).c_str(), &id);
    ids->push_back(id);
  }
  return true;
}

}  // namespace

bool CheckInputMethod(const SystemFacts& facts, InputMethodState* state, std::string* logText) {
  // Emptied first, so that a list that cannot be read leaves no layouts of an earlier run for the repair.
  *state = InputMethodState();
  bool good = CheckLanguageBar(facts, logText);
  good = CheckTextServices(logText) && good;
  if (facts.uiLanguage == kChineseUi && !OpenForReading(HKEY_LOCAL_MACHINE, std::wstring(kLayoutsKey) + L"00000804")) {
    AppendThreadAnsi(logText,
               L"HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Keyboard Layouts\\00000804 not open\r\n");
    good = false;
  }
  std::vector<std::wstring> ids;
  if (!ReadPreload(&ids)) {
    AppendThreadAnsi(logText, L"Keyboard Layout\\Preload\r\n");
    return false;
  }
  // One layout is normal on an English system; only a Chinese one needs a second (its input method).
  if (ids.size() < 2 && facts.uiLanguage == kChineseUi) {
    AppendThreadAnsi(logText, L"ime less than 2\r\n");
    good = false;
  }
  for (const std::wstring& id : ids) good = CheckLayout(facts, id, state, logText) && good;
  return good;
}

}  // namespace sysfile
