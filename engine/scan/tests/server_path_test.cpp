// The text half of the scanner: server strings to paths, path forms, CLSID names, System32 redirection.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "engine/scan/clsid_text.h"
#include "engine/scan/server_path.h"
#include "engine/scan/system_folder.h"

namespace vplug {
namespace {

String S(const std::u16string& text) { return String(text.begin(), text.end()); }
std::string Narrow(const String& s) { return std::string(s.begin(), s.end()); }  // the tables are ASCII

// A literal with the NULs inside it kept.
#define RAW(literal) std::u16string(literal, sizeof(literal) / sizeof(char16_t) - 1)

struct PathRow {
  std::u16string raw;  // registry data, possibly with a NUL inside
  const char* path;
  PathForm form;
  bool arguments;
};

TEST(ServerPath, ExtractsThePathPartAndItsForm) {
  const PathRow rows[] = {
      {u"", "", PathForm::kEmpty, false},
      {u"   \t ", "", PathForm::kEmpty, false},
      {u"C:\\x\\a.dll", "C:\\x\\a.dll", PathForm::kDrive, false},
      {u"  C:\\x\\a.dll \r\n", "C:\\x\\a.dll", PathForm::kDrive, false},
      // Unquoted blanks belong to the path: COM hands the whole value to the loader.
      {u"C:\\Program Files\\x y\\a.dll", "C:\\Program Files\\x y\\a.dll", PathForm::kDrive, false},
      {u"C:\\Program Files\\x y\\a.dll /s", "C:\\Program Files\\x y\\a.dll", PathForm::kDrive, true},
      {u"C:\\x\\A.DLL /s", "C:\\x\\A.DLL", PathForm::kDrive, true},
      {u"C:\\x\\a.exe\t-embedding", "C:\\x\\a.exe", PathForm::kDrive, true},
      {u"\"C:\\x y\\a.dll\"", "C:\\x y\\a.dll", PathForm::kDrive, false},
      {u"\"C:\\x y\\a.dll\" /s", "C:\\x y\\a.dll", PathForm::kDrive, true},
      {u"\"C:\\x y\\a.dll", "C:\\x y\\a.dll", PathForm::kDrive, false},  // no closing quote
      {u"\" C:\\a.dll \"", "C:\\a.dll", PathForm::kDrive, false},
      {u"\"\"", "", PathForm::kEmpty, false},
      // A command line runs its program; the DLL is one of its arguments, not the path.
      {u"rundll32.exe \"C:\\a.dll\",Run", "rundll32.exe", PathForm::kRelative, true},
      {RAW(u"C:\\x\\a.dll\0C:\\evil.dll"), "C:\\x\\a.dll", PathForm::kDrive, false},  // cut at the NUL
      {RAW(u"\0C:\\a.dll"), "", PathForm::kEmpty, false},
      {u"foo.dll", "foo.dll", PathForm::kRelative, false},
      {u".\\foo.dll", ".\\foo.dll", PathForm::kRelative, false},
      {u"..\\x\\foo.dll", "..\\x\\foo.dll", PathForm::kRelative, false},
      {u"%SystemRoot%\\System32\\a.dll", "%SystemRoot%\\System32\\a.dll", PathForm::kRelative, false},
      {u"C:foo.dll", "C:foo.dll", PathForm::kDriveRelative, false},
      {u"\\x\\foo.dll", "\\x\\foo.dll", PathForm::kRooted, false},
      {u"C:/x/a.dll", "C:\\x\\a.dll", PathForm::kDrive, false},
      {u"\\\\server\\share\\a.dll", "\\\\server\\share\\a.dll", PathForm::kUnc, false},
      {u"//server/share/a.dll", "\\\\server\\share\\a.dll", PathForm::kUnc, false},
      {u"\\\\server", "\\\\server", PathForm::kUnc, false},
      {u"\\\\?\\C:\\x\\a.dll", "\\\\?\\C:\\x\\a.dll", PathForm::kLongDrive, false},
      {u"\\\\?\\C:\\x/a.dll", "\\\\?\\C:\\x/a.dll", PathForm::kLongDrive, false},  // taken literally
      {u"\\\\?\\UNC\\server\\share\\a.dll", "\\\\?\\UNC\\server\\share\\a.dll", PathForm::kUnc, false},
      {u"\\\\?\\C:\\x\\nul", "\\\\?\\C:\\x\\nul", PathForm::kLongDrive, false},  // no DOS names in the long form
      // Devices: never opened.
      {u"\\\\.\\NUL", "\\\\.\\NUL", PathForm::kDevice, false},
      {u"\\\\.\\pipe\\x", "\\\\.\\pipe\\x", PathForm::kDevice, false},
      {u"\\\\.\\C:", "\\\\.\\C:", PathForm::kDevice, false},
      {u"\\\\.", "\\\\.", PathForm::kDevice, false},
      {u"//./PhysicalDrive0", "\\\\.\\PhysicalDrive0", PathForm::kDevice, false},
      {u"\\\\?\\pipe\\x", "\\\\?\\pipe\\x", PathForm::kDevice, false},
      {u"\\\\?\\GLOBALROOT\\Device\\Null", "\\\\?\\GLOBALROOT\\Device\\Null", PathForm::kDevice, false},
      {u"\\\\server\\PIPE\\x", "\\\\server\\PIPE\\x", PathForm::kDevice, false},
      {u"\\\\?\\UNC\\server\\pipe\\x", "\\\\?\\UNC\\server\\pipe\\x", PathForm::kDevice, false},
      {u"NUL", "NUL", PathForm::kDevice, false},
      {u"C:\\x\\nul.dll", "C:\\x\\nul.dll", PathForm::kDevice, false},
      {u"C:\\x\\Com1 .dll", "C:\\x\\Com1 .dll", PathForm::kDevice, false},
      {u"lpt9", "lpt9", PathForm::kDevice, false},
      {u"C:con", "C:con", PathForm::kDevice, false},
      {u"conin$", "conin$", PathForm::kDevice, false},
      {u"C:\\x\\com10.dll", "C:\\x\\com10.dll", PathForm::kDrive, false},
      {u"C:\\x\\null.dll", "C:\\x\\null.dll", PathForm::kDrive, false},
      {u"C:\\nul\\a.dll", "C:\\nul\\a.dll", PathForm::kDrive, false},  // only the last component
  };
  for (const PathRow& row : rows) {
    const String raw = S(row.raw);
    ServerPath got = NormaliseServerPath(raw.data(), raw.size());
    SCOPED_TRACE(Narrow(raw));
    EXPECT_EQ(Narrow(got.path), row.path);
    EXPECT_EQ(got.form, row.form);
    EXPECT_EQ(got.hasArguments, row.arguments);
    EXPECT_EQ(got.absolute, IsAbsoluteForm(row.form));
  }
}

TEST(ServerPath, AbsoluteFormsAreTheOnesThatNameOneFile) {
  EXPECT_TRUE(IsAbsoluteForm(PathForm::kDrive));
  EXPECT_TRUE(IsAbsoluteForm(PathForm::kUnc));
  EXPECT_TRUE(IsAbsoluteForm(PathForm::kLongDrive));
  EXPECT_TRUE(IsAbsoluteForm(PathForm::kDevice));
  EXPECT_FALSE(IsAbsoluteForm(PathForm::kRelative));
  EXPECT_FALSE(IsAbsoluteForm(PathForm::kDriveRelative));
  EXPECT_FALSE(IsAbsoluteForm(PathForm::kRooted));
  EXPECT_FALSE(IsAbsoluteForm(PathForm::kEmpty));
}

// An unterminated string that ends exactly at the given length: nothing past it may be read (ASan sees it).
TEST(ServerPath, ReadsNoFurtherThanTheGivenLength) {
  const std::u16string raw = u"\"C:\\a.dll";
  String heap = S(raw);
  std::unique_ptr<Char[]> exact(new Char[heap.size()]);
  std::copy(heap.begin(), heap.end(), exact.get());
  EXPECT_EQ(Narrow(ExtractServerPath(exact.get(), heap.size())), "C:\\a.dll");
  EXPECT_EQ(Narrow(ExtractServerPath(exact.get(), 0)), "");
}

TEST(ClsidText, ParsesOnlyTheRegistryForm) {
  pluginlib::Bytes16 bytes{};
  const String good = S(u"{7e57B001-0203-4c11-8a00-0000000000b1}");
  ASSERT_TRUE(ParseClsidText(good.data(), good.size(), &bytes));
  const pluginlib::Bytes16 expected = {0x01, 0xb0, 0x57, 0x7e, 0x03, 0x02, 0x11, 0x4c,
                                       0x8a, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xb1};
  EXPECT_EQ(bytes, expected);

  const std::u16string bad[] = {
      u"7e57b001-0203-4c11-8a00-0000000000b1",     // no braces
      u"{7e57b001-0203-4c11-8a00-0000000000b1",    // no closing brace
      u"{7e57b001-0203-4c11-8a00-0000000000b1}x",  // trailing text
      u"{7e57b001-0203-4c11-8a000-000000000b1}",   // dash misplaced
      u"{7e57b00g-0203-4c11-8a00-0000000000b1}",   // not hex
      u"Some.ProgId",
      u"",
  };
  for (const auto& text : bad) {
    pluginlib::Bytes16 untouched{};
    String s = S(text);
    EXPECT_FALSE(ParseClsidText(s.data(), s.size(), &untouched)) << Narrow(s);
    EXPECT_EQ(untouched, pluginlib::Bytes16{});
  }
}

TEST(SystemFolder, RedirectsSystem32ButNotItsExemptFolders) {
  struct Row {
    const char16_t* path;
    const char* expected;
  } rows[] = {
      {u"C:\\Windows\\System32\\a.dll", "C:\\Windows\\SysWOW64\\a.dll"},
      {u"c:\\windows\\SYSTEM32\\sub\\a.dll", "c:\\windows\\SysWOW64\\sub\\a.dll"},
      {u"C:\\Windows\\System32", "C:\\Windows\\SysWOW64"},
      {u"C:\\Windows\\System32x\\a.dll", "C:\\Windows\\System32x\\a.dll"},
      {u"C:\\Windows\\a.dll", "C:\\Windows\\a.dll"},
      {u"D:\\Windows\\System32\\a.dll", "D:\\Windows\\System32\\a.dll"},
      {u"C:\\Windows\\System32\\drivers\\etc\\hosts", "C:\\Windows\\System32\\drivers\\etc\\hosts"},
      {u"C:\\Windows\\System32\\drivers\\a.sys", "C:\\Windows\\SysWOW64\\drivers\\a.sys"},
      {u"C:\\Windows\\System32\\spool\\a.dll", "C:\\Windows\\System32\\spool\\a.dll"},
      {u"C:\\Windows\\System32\\catroot2\\a", "C:\\Windows\\System32\\catroot2\\a"},
      {u"C:\\Windows\\System32\\spoolx\\a.dll", "C:\\Windows\\SysWOW64\\spoolx\\a.dll"},
  };
  for (const Row& row : rows) {
    String path = S(row.path);
    bool changed = RedirectSystemFolder(path, S(u"C:\\Windows\\"), S(u"SysWOW64"));
    EXPECT_EQ(Narrow(path), row.expected);
    EXPECT_EQ(changed, Narrow(S(row.path)) != row.expected) << row.expected;
  }
  String path = S(u"C:\\Windows\\System32\\a.dll");
  EXPECT_FALSE(RedirectSystemFolder(path, String(), S(u"SysWOW64")));
}

}  // namespace
}  // namespace vplug
