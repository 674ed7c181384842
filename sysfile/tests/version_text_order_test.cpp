// The order of FileVersion texts in the version check: numbers where both texts lead with them, code units
// otherwise.
#include <gtest/gtest.h>

#include <string>

#include "sysfile/version_text_order.h"

namespace sysfile {
namespace {

int Sign(int value) { return (value > 0) - (value < 0); }

TEST(VersionTextOrder, NumbersWhereBothParseTextOtherwise) {
  struct Row {
    const wchar_t* a;
    const wchar_t* b;
    int order;  // of a against b
  } rows[] = {
      // Numbers: "10" above "5", which the code units would put below.
      {L"5.1.2600.5512 (xpsp.080413-2111)", L"10.0.18362.1350", -1},
      {L"6.1.7601.17514 (win7sp1_rtm.101119-1850)", L"6.1.7600.16385 (win7_rtm.090713-1255)", 1},
      {L"5.1.2600.5512 (xpsp.080413-2111)", L"5.1.2600.5512 (xpsp_sp3_gdr.120504-1619)", 0},  // same numbers
      {L"8.00.7600.16385 (win7_rtm.090713-1255)", L"8.0.7600.16385", 0},
      {L"6.0.6000.16386", L"6.0.6000.16387", -1},
      {L"6.0", L"6.0.0.1", -1},
      {L"2.0.9", L"2.0.10", -1},
      // One side does not parse: code units, a prefix below the longer text.
      {L"5.1.2600.5512 (xpsp.080413-2111)", L"", 1},
      {L"5, 1, 2600, 5512", L"5.1.2600.5512", -1},       // ',' (0x2C) below '.' (0x2E)
      {L"10.0.18362.1350", L"9.0.x", -1},                // '1' below '9'
      {L"1.2.3.4.5", L"1.2.3.4", 1},                     // five parts: a prefix relation decides
      {L"70000.1", L"9.1", -1},                          // a part above 65535
      {L"Wine", L"Wine builtin", -1},
      {L"abc", L"abc", 0},
      {L"5.1.2600.5512(xpsp)", L"5.1.2600.5512 (xpsp)", 1},  // no space: not parsed; '(' above ' '
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.order, Sign(CompareVersionTexts(row.a, row.b))) << "a=" << testing::PrintToString(row.a);
    EXPECT_EQ(-row.order, Sign(CompareVersionTexts(row.b, row.a))) << "b=" << testing::PrintToString(row.b);
  }
}

TEST(VersionTextOrder, LeadingNumbers) {
  struct Row {
    const wchar_t* text;
    const wchar_t* numbers;  // null: does not parse
  } rows[] = {
      {L"5.1.2600.5512 (xpsp.080413-2111)", L"5.1.2600.5512"},
      {L"6.0.6000.16386", L"6.0.6000.16386"},
      {L"7", L"7"},
      {L"", nullptr},
      {L" 5.1", nullptr},
      {L"5..1", nullptr},
      {L"5.1.", nullptr},
      {L"5.1.2600.5512.1", nullptr},
      {L"65536.0", nullptr},
      {L"v5.1", nullptr},
  };
  for (const Row& row : rows) {
    std::wstring numbers = L"untouched";
    EXPECT_EQ(row.numbers != nullptr, LeadingVersionNumbers(row.text, &numbers)) << testing::PrintToString(row.text);
    EXPECT_EQ(row.numbers ? row.numbers : L"untouched", numbers);
  }
}

}  // namespace
}  // namespace sysfile
