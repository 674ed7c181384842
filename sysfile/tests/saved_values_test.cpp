// The registry script that keeps values before a repair changes them.
#include <gtest/gtest.h>

#include <string>

#include "sysfile/saved_values.h"

namespace sysfile {
namespace {

// The expected script is UTF-16LE behind the byte-order mark FF FE: each ASCII character is
// followed by a zero byte, so "ab" becomes FF FE 61 00 62 00.
std::string Utf16(const std::string& ascii) {
  std::string bytes("\xFF\xFE", 2);
  for (char c : ascii) bytes += std::string{c, '\0'};
  return bytes;
}

TEST(SavedValues, TypeAndBytesExactlyAndMissingValues) {
  // Fields are name, whether the value exists, type and raw bytes. The type is written in unpadded
  // hex (0x20000 as hex(20000)), a missing value as =-, and an empty name as @.
  SavedValue userinit{L"Userinit", true, 1, {'e', 0, 'v', 0, 0, 0}};
  SavedValue dword{L"Shell", true, 4, {0x04, 0x00, 0x00, 0x00}};
  SavedValue missing{L"Gone", false, 0, {}};
  SavedValue quoted{L"a\"b\\c", true, 0x20000, {}};
  SavedValue byDefault{L"", true, 3, {0xAB}};
  EXPECT_EQ(SavedValuesScript(L"HKEY_LOCAL_MACHINE\\SOFTWARE\\W", {userinit, dword, missing, quoted, byDefault}),
            Utf16("Windows Registry Editor Version 5.00\r\n\r\n"
                  "[HKEY_LOCAL_MACHINE\\SOFTWARE\\W]\r\n"
                  "\"Userinit\"=hex(1):65,00,76,00,00,00\r\n"
                  "\"Shell\"=hex(4):04,00,00,00\r\n"
                  "\"Gone\"=-\r\n"
                  "\"a\\\"b\\\\c\"=hex(20000):\r\n"
                  "@=hex(3):ab\r\n"
                  "\r\n"));
  // With no values, only the header, the key line and the closing blank line remain.
  EXPECT_EQ(SavedValuesScript(L"HKEY_CURRENT_USER\\Keyboard Layout\\Preload", {}),
            Utf16("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Keyboard Layout\\Preload]\r\n\r\n"));
}

}  // namespace
}  // namespace sysfile
