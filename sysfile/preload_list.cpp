/*
 * Builds and checks the values of the keyboard-layout Preload list with ASCII-only helpers, so
 * results do not depend on the thread locale. PreloadList removes duplicates through SameId, and
 * NumberedPast picks out the numbered values that fall outside the new list.
 */
#include "sysfile/preload_list.h"

#include <algorithm>

namespace sysfile {
namespace {

wchar_t Upper(wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c; }

bool SameId(const std::wstring& a, const std::wstring& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](wchar_t x, wchar_t y) { return Upper(x) == Upper(y); });
}

}  // namespace

bool IsLayoutId(const std::wstring& text) {
  if (text.size() != 8) return false;
  return std::all_of(text.begin(), text.end(), [](wchar_t c) {
    return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F');
  });
}

std::vector<std::wstring> PreloadList(bool usLayout, uint16_t uiLanguage, const std::vector<std::wstring>& layouts) {
  std::vector<std::wstring> list;
  // The default goes in before the loop, so a found layout equal to it is dropped as a duplicate.
  // With usLayout false, language 2052 and layouts {"00000804", "e0010804"}, the result is
  // {"00000804", "e0010804"}.
  if (!usLayout) list.push_back(uiLanguage == 2052 ? L"00000804" : L"00000409");
  for (const std::wstring& id : layouts) {
    if (std::none_of(list.begin(), list.end(), [&](const std::wstring& kept) { return SameId(kept, id); })) {
      list.push_back(id);
    }
  }
  return list;
}

bool NumberedPast(const std::wstring& name, size_t count) {
  // Ten or more characters skip the arithmetic, so number cannot overflow. An empty name returns
  // false.
  if (name.empty() || name.size() > 9) {
    // Ten digits or more is past any list this repair writes.
    return !name.empty() && std::all_of(name.begin(), name.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; });
  }
  size_t number = 0;
  for (wchar_t c : name) {
    if (c < L'0' || c > L'9') return false;
    number = number * 10 + static_cast<size_t>(c - L'0');
  }
  // With count 6: "7" gives true, "6" gives false and "07" gives true, since leading zeros add
  // nothing.
  return number > count;
}

}  // namespace sysfile
