/*
 * Table tests for the three list-text checks: MD5 text, a file path taken from a list, and a list
 * folder name. Each row pairs an input with whether it is accepted.
 */
#include <string>

#include <gtest/gtest.h>

#include "config_fix/game_lists.h"

namespace gamefix {
namespace {

// Accepted only at exactly 32 hex digits in either case: 31 and 33 digits fail, as do a non-hex
// letter, a leading blank and empty text.
TEST(ListChecks, Md5Text) {
  const struct {
    std::string text;
    bool ok;
  } cases[] = {
      {"0123456789abcdef0123456789abcdef", true},
      {"0123456789ABCDEF0123456789ABCDEF", true},
      {"0123456789abcdef0123456789abcde", false},
      {"0123456789abcdef0123456789abcdef0", false},
      {"0123456789abcdeg0123456789abcdef", false},
      {" 123456789abcdef0123456789abcdef", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsMd5Text(c.text), c.ok) << c.text;
}

// A list path must start with one backslash and name a file below it. Drives, UNC paths, empty,
// "." or ".." parts, forward slashes, colons, wildcard and redirection characters, control bytes
// and DEL, trailing dots or blanks, and device names with or without an extension are refused;
// COM0, "console" and high bytes pass.
TEST(ListChecks, SafeListPath) {
  const struct {
    std::string path;
    bool ok;
  } cases[] = {
      {"\\crossfire.exe", true},
      {"\\bin\\sub dir\\a.b.dll", true},
      {"\\\xCE\xC4\xBC\xFE\\\xB3\xCC\xD0\xF2.exe", true},  // ANSI names
      {"\\COM0.dll", true},
      {"\\console.exe", true},
      {"\\.x\\..y", true},
      {"", false},
      {"\\", false},
      {"crossfire.exe", false},
      {"C:\\crossfire.exe", false},
      {"\\C:\\crossfire.exe", false},
      {"\\a\\\\b.exe", false},
      {"\\a\\", false},
      {"\\\\server\\share\\a.exe", false},
      {"\\..\\a.exe", false},
      {"\\a\\..\\..\\b.exe", false},
      {"\\a\\.\\b.exe", false},
      {"\\a/../b.exe", false},
      {"\\a.exe:stream", false},
      {"\\a*.exe", false},
      {"\\a?.exe", false},
      {"\\a\".exe", false},
      {"\\a<.exe", false},
      {"\\a>.exe", false},
      {"\\a|.exe", false},
      {std::string("\\a\x01.exe"), false},
      {"\\a\x1F.exe", false},
      {"\\a\x7F.exe", false},
      {"\\a.exe.", false},
      {"\\a.exe ", false},
      {"\\dir.\\a.exe", false},
      {"\\con", false},
      {"\\CON.txt", false},
      {"\\dir\\Nul.tar.gz", false},
      {"\\prn", false},
      {"\\aux.dll", false},
      {"\\com1", false},
      {"\\LPT9.exe", false},
      {"\\conin$", false},
      {"\\CONOUT$.x", false},
      {"\\con .txt", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsSafeListPath(c.path), c.ok) << c.path;
  // The explicit length keeps the NUL inside the string; built from the literal alone, it would
  // stop at "\a".
  EXPECT_FALSE(IsSafeListPath(std::string("\\a\0b.exe", 8)));
}

// Empty text and names of letters, digits, '.', '_' and '-' pass, except "." and ".."; separators,
// blanks, colons, '%' and high bytes fail.
TEST(ListChecks, ListFolderName) {
  const struct {
    std::string folder;
    bool ok;
  } cases[] = {
      {"", true},          {"v1", true},      {"2.0.1_b-3", true}, {"...", true},  {".x", true},
      {".", false},        {"..", false},     {"a/b", false},      {"a\\b", false}, {"../x", false},
      {"a b", false},      {"a:b", false},    {"%2e%2e", false},   {"\xCE\xC4", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsListFolderName(c.folder), c.ok) << c.folder;
}

}  // namespace
}  // namespace gamefix
