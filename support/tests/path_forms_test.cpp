// The path text forms as tables. Built natively (wchar_t of 32 bits, under the sanitizers) and for Windows.
#include <gtest/gtest.h>

#include <string>

#include "support/path_forms.h"

namespace RezIru {
namespace {

// Wide text in failure messages (gtest prints wchar_t strings as they are).
std::wstring Show(const wchar_t* s) { return s ? s : L"(null)"; }

// Each row pairs a path with IsUncPath's answer and the text SkipLongPrefix leaves. The long
// prefix followed by UNC, in any case, is skipped as one piece, so "\\?\UNC\server\share" leaves
// "server\share". A plain UNC path loses only its two leading backslashes, and a lone "\\?\"
// leaves empty text.
TEST(PathForms, UncPathAndLongPrefix) {
  struct Row {
    const wchar_t* path;
    bool unc;
    const wchar_t* afterPrefix;
  } rows[] = {
      {L"\\\\server\\share\\file", true, L"server\\share\\file"},
      {L"\\\\?\\UNC\\server\\share", true, L"server\\share"},
      {L"\\\\?\\unc\\server\\share", true, L"server\\share"},  // "UNC" without regard to case
      {L"\\\\?\\C:\\dir", false, L"C:\\dir"},
      {L"\\\\?\\", false, L""},
      {L"//server/share", false, L"//server/share"},  // forward slashes make no UNC path
      {L"\\\\.\\PhysicalDrive0", true, L".\\PhysicalDrive0"},
      {L"\\\\", true, L""},
      {L"\\dir\\file", false, L"\\dir\\file"},
      {L"C:\\dir", false, L"C:\\dir"},
      {L"", false, L""},
  };
  // Tags every failure in this loop with the row's path, so that both expectations name the row
  // they came from.
  for (const Row& r : rows) {
    SCOPED_TRACE(Show(r.path));
    EXPECT_EQ(r.unc, IsUncPath(r.path));
    // The result is compared as a wide string, so this checks the text SkipLongPrefix returns and
    // not where it points.
    EXPECT_EQ(std::wstring(r.afterPrefix), SkipLongPrefix(r.path));
  }
}

// FindFileName returns the text after the last backslash or slash. A trailing separator makes it
// return the component before it with the separator kept ("C:\windows\system32\" gives
// "system32\"). A drive-relative "C:file.txt" splits after the colon, while "C:\" and "\\" come
// back whole.
TEST(PathForms, FindFileName) {
  struct Row {
    const wchar_t* path;
    const wchar_t* name;
  } rows[] = {
      {L"C:\\windows\\system32\\ntdll.dll", L"ntdll.dll"},
      {L"C:\\windows\\system32\\", L"system32\\"},  // a trailing separator names no further component
      {L"C:file.txt", L"file.txt"},
      {L"C:\\", L"C:\\"},
      {L"dir/sub/name", L"name"},
      {L"name", L"name"},
      {L"\\\\", L"\\\\"},  // returned whole
      {L"\\\\server\\share", L"share"},
      {L"a\\\\b", L"b"},
      {L"", L""},
  };
  for (const Row& r : rows) EXPECT_EQ(std::wstring(r.name), FindFileName(r.path)) << Show(r.path);
}

// Roots are "\", a letter, a colon and a backslash (either case, also after the long prefix), a
// server alone, and a server with its share in either UNC spelling. A further component, a digit
// for the drive letter, a missing backslash after the colon, or "\\" alone are not roots.
TEST(PathForms, IsRootPath) {
  struct Row {
    const wchar_t* path;
    bool root;
  } rows[] = {
      {L"\\", true},
      {L"C:\\", true},
      {L"z:\\", true},
      {L"\\\\?\\C:\\", true},
      {L"\\\\server", true},
      {L"\\\\server\\share", true},
      {L"\\\\?\\UNC\\server\\share", true},
      {L"\\\\server\\share\\dir", false},  // one more component
      {L"\\\\?\\UNC\\server\\share\\dir", false},
      {L"C:\\dir", false},
      {L"C:", false},
      {L"1:\\", false},
      {L"\\dir", false},
      {L"\\\\", false},
      {L"", false},
  };
  for (const Row& r : rows) EXPECT_EQ(r.root, IsRootPath(r.path)) << Show(r.path);
}

// A null column means the function returns false and leaves the path as it was. RemoveFileSpec
// drops the last component but keeps a root's backslash ("C:\app" gives "C:\", "\dir" gives "\"),
// and stops at a root. For a bare "file" it returns true with empty text. StripToRoot returns
// false for relative paths, drive-relative ones such as "C:dir\file" included.
TEST(PathForms, RemoveFileSpecAndStripToRoot) {
  struct Row {
    const wchar_t* path;
    const wchar_t* removed;  // null: nothing to remove, path unchanged
    const wchar_t* root;     // null: no root, path unchanged
  } rows[] = {
      {L"C:\\app\\Tessaro.exe", L"C:\\app", L"C:\\"},
      {L"C:\\app", L"C:\\", L"C:\\"},
      {L"C:\\app\\", L"C:\\app", L"C:\\"},
      {L"C:\\", nullptr, L"C:\\"},
      {L"\\\\?\\C:\\dir\\file", L"\\\\?\\C:\\dir", L"\\\\?\\C:\\"},
      {L"\\\\?\\C:\\dir", L"\\\\?\\C:\\", L"\\\\?\\C:\\"},
      {L"\\\\server\\share\\dir\\file", L"\\\\server\\share\\dir", L"\\\\server\\share"},
      {L"\\\\server\\share\\dir", L"\\\\server\\share", L"\\\\server\\share"},
      {L"\\\\server\\share", nullptr, L"\\\\server\\share"},
      {L"\\\\server", nullptr, L"\\\\server"},
      {L"\\\\?\\UNC\\server\\share\\x", L"\\\\?\\UNC\\server\\share", L"\\\\?\\UNC\\server\\share"},
      {L"\\dir\\file", L"\\dir", L"\\"},
      {L"\\dir", L"\\", L"\\"},
      {L"\\", nullptr, L"\\"},
      {L"dir\\file", L"dir", nullptr},
      {L"file", L"", nullptr},
      {L"C:dir\\file", L"C:dir", nullptr},
      {L"C:file", L"C:", nullptr},
      {L"", nullptr, nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(Show(r.path));
    // Both functions edit in place, so each one starts from a fresh copy of the row's path.
    std::wstring path = r.path;
    EXPECT_EQ(r.removed != nullptr, RemoveFileSpec(path));
    EXPECT_EQ(std::wstring(r.removed ? r.removed : r.path), path);
    path = r.path;
    EXPECT_EQ(r.root != nullptr, StripToRoot(path));
    EXPECT_EQ(std::wstring(r.root ? r.root : r.path), path);
  }
}

// Joins with exactly one backslash: separators at the end of the path and at the start of the name
// collapse, so a path ending in two backslashes plus a name starting with two gives one between
// them. A root such as "C:\" gets no second backslash, and an empty name still leaves a trailing
// one.
TEST(PathForms, AppendPath) {
  struct Row {
    const wchar_t* path;
    const wchar_t* name;
    const wchar_t* joined;
  } rows[] = {
      {L"C:\\Program Files\\Vlqa", L"Config", L"C:\\Program Files\\Vlqa\\Config"},
      {L"C:\\Vlqa\\\\", L"\\\\pubconfig.ini", L"C:\\Vlqa\\pubconfig.ini"},
      {L"C:\\", L"vlqa.exe", L"C:\\vlqa.exe"},
      {L"\\\\server\\share", L"dir\\file", L"\\\\server\\share\\dir\\file"},
      {L"dir", L"", L"dir\\"},
  };
  for (const Row& r : rows) {
    std::wstring path = r.path;
    AppendPath(path, r.name);
    EXPECT_EQ(std::wstring(r.joined), path) << Show(r.path) << L" + " << Show(r.name);
  }
}

// A drive path gets "\\?\" in front, and a UNC path has its two leading backslashes rewritten as
// "\\?\UNC\". A path that already carries either prefix is left alone, which the second call in
// each row checks.
TEST(PathForms, AddLongPrefixOnceOnly) {
  struct Row {
    const wchar_t* path;
    const wchar_t* longForm;
  } rows[] = {
      {L"C:\\windows\\notepad.exe", L"\\\\?\\C:\\windows\\notepad.exe"},
      {L"\\\\server\\share\\dir", L"\\\\?\\UNC\\server\\share\\dir"},
      {L"\\\\?\\UNC\\server\\share", L"\\\\?\\UNC\\server\\share"},
      {L"\\\\?\\C:\\x", L"\\\\?\\C:\\x"},
  };
  for (const Row& r : rows) {
    std::wstring path = r.path;
    AddLongPrefix(path);
    EXPECT_EQ(std::wstring(r.longForm), path);
    AddLongPrefix(path);  // a second time changes nothing
    EXPECT_EQ(std::wstring(r.longForm), path);
  }
}

TEST(PathForms, MatchKernelPrefix) {
  struct Row {
    const wchar_t* path;
    unsigned rules;
    KernelPrefixRule rule;
    size_t length;
  } rows[] = {
      {L"System32\\drivers\\vlbc.sys", kAllKernelPrefixes, kSystem32Prefix, 9},
      {L"system32\\DRIVERS\\x.sys", kAllKernelPrefixes, kSystem32Prefix, 9},
      {L"\\SystemRoot\\System32\\drivers\\x.sys", kAllKernelPrefixes, kSystemRootPrefix, 12},
      {L"\\SYSTEMROOT\\x", kAllKernelPrefixes, kSystemRootPrefix, 12},
      {L"\\??\\C:\\windows\\x.exe", kAllKernelPrefixes, kDevicePrefix, 4},
      {L"\\??\\C:\\x", kSystem32Prefix | kSystemRootPrefix, static_cast<KernelPrefixRule>(0), 0},
      {L"System32", kAllKernelPrefixes, static_cast<KernelPrefixRule>(0), 0},  // no backslash: no prefix
      {L"C:\\System32\\x", kAllKernelPrefixes, static_cast<KernelPrefixRule>(0), 0},
      {L"", kAllKernelPrefixes, static_cast<KernelPrefixRule>(0), 0},
  };
  for (const Row& r : rows) {
    // Starting at 99 shows that a failed match writes 0 rather than leaving the variable alone.
    size_t length = 99;
    EXPECT_EQ(r.rule, MatchKernelPrefix(r.path, r.rules, &length)) << Show(r.path);
    EXPECT_EQ(r.length, length) << Show(r.path);
  }
}

// Only A to Z are lowered; accented capitals and other non-ASCII letters stay as they are.
TEST(PathForms, LowerAsciiLettersOnly) {
  std::wstring path = L"\\\\?\\C:\\Program Files\\ÄÖ\\游戏\\VLQA.EXE";
  LowerAsciiLetters(path);
  EXPECT_EQ(std::wstring(L"\\\\?\\c:\\program files\\ÄÖ\\游戏\\vlqa.exe"), path);
}

}  // namespace
}  // namespace RezIru
