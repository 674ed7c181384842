#include "sysfile/version_text_order.h"

#include <cstdint>

#include "sysfile/version_order.h"

namespace sysfile {
namespace {

// Code units as UTF-16 holds them: a code point above U+FFFF (only where wchar_t is 32 bits wide) sorts as its
// lead surrogate would, above every unit of the basic plane below U+D800.
uint32_t LeadUnit(wchar_t c) {
  const uint32_t code = static_cast<uint32_t>(c);
  return code > 0xFFFF ? 0xD800 + (((code - 0x10000) >> 10) & 0x3FF) : code;
}

int CompareCodeUnits(const std::wstring& a, const std::wstring& b) {
  const size_t common = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < common; ++i) {
    const uint32_t x = LeadUnit(a[i]), y = LeadUnit(b[i]);
    if (x != y) return x < y ? -1 : 1;
    if (a[i] != b[i]) return static_cast<uint32_t>(a[i]) < static_cast<uint32_t>(b[i]) ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

}  // namespace

bool LeadingVersionNumbers(const std::wstring& text, std::wstring* numbers) {
  const std::wstring leading = text.substr(0, text.find(L' '));
  if (!IsWellFormedVersion(leading)) return false;
  *numbers = leading;
  return true;
}

int CompareVersionTexts(const std::wstring& a, const std::wstring& b) {
  std::wstring numbersA, numbersB;
  if (LeadingVersionNumbers(a, &numbersA) && LeadingVersionNumbers(b, &numbersB)) {
    const uint64_t x = PackVersion(numbersA), y = PackVersion(numbersB);
    return x == y ? 0 : (x < y ? -1 : 1);
  }
  return CompareCodeUnits(a, b);
}

}  // namespace sysfile
