// The keyboard-layout list as the input-method repair writes it.
#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

#include "sysfile/preload_list.h"

namespace sysfile {
namespace {

using Ids = std::vector<std::wstring>;

// The system layout for the UI language goes first unless usLayout is set: 00000804 for 2052,
// 00000409 for 1033. Ids that differ only in hex case count once, and the first spelling is kept.
TEST(PreloadList, SystemLayoutFirstEachIdOnce) {
  struct Row {
    const char* why;
    bool usLayout;
    uint16_t uiLanguage;
    Ids found;
    Ids written;
  } rows[] = {
      {"English layout replaced: the list alone", true, 2052, {L"00000804"}, {L"00000804"}},
      {"no US layout on Chinese: 00000804 first", false, 2052, {L"E0010804"}, {L"00000804", L"E0010804"}},
      {"no US layout on English: 00000409 first", false, 1033, {L"00000407"}, {L"00000409", L"00000407"}},
      // Regression: 00000804 from the English-layout rule and from the list itself was written twice.
      {"duplicate from the rule and the list", true, 2052, {L"00000804", L"E0010804", L"00000804"},
       {L"00000804", L"E0010804"}},
      {"system layout also found later", false, 2052, {L"E0010804", L"00000804"}, {L"00000804", L"E0010804"}},
      {"hex case aside", false, 2052, {L"e0010804", L"E0010804"}, {L"00000804", L"e0010804"}},
      {"nothing valid found", false, 1033, {}, {L"00000409"}},
  };
  // The row's why text names the failing row.
  for (const Row& row : rows) EXPECT_EQ(PreloadList(row.usLayout, row.uiLanguage, row.found), row.written) << row.why;
}

TEST(PreloadList, LayoutIdsAndNumbersPast) {
  // A layout id is exactly eight hex digits in either case. The rejects here are too short, too
  // long, a non-hex digit, path characters and a space.
  for (const wchar_t* id : {L"00000804", L"E0010804", L"e00e0804", L"0000040C"}) EXPECT_TRUE(IsLayoutId(id));
  for (const wchar_t* id : {L"", L"0804", L"000008040", L"0000080G", L"..\\00001", L"0000 804"}) {
    EXPECT_FALSE(IsLayoutId(id)) << std::string(id, id + wcslen(id));
  }
  struct Row {
    const wchar_t* name;
    size_t count;
    bool past;
  } rows[] = {
      {L"3", 2, true}, {L"2", 2, false}, {L"1", 2, false}, {L"10", 9, true}, {L"03", 2, true},
      {L"0", 2, false}, {L"", 2, false}, {L"x", 0, false}, {L"3a", 1, false}, {L"12345678901", 2, true},
  };
  // Past holds only for all-decimal names whose value exceeds count: "03" and "3" pass 2,
  // "12345678901" passes even beyond 32 bits, while "", "x" and "3a" never do.
  for (const Row& row : rows) {
    EXPECT_EQ(NumberedPast(row.name, row.count), row.past) << std::string(row.name, row.name + wcslen(row.name));
  }
}

}  // namespace
}  // namespace sysfile
