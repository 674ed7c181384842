// The manifest is read back from a folder that may have been altered: every row here is a text the reader
// must refuse, or a round trip that must keep every unit and byte.
#include "engine/ext/entry_id.h"
#include "engine/ext/manifest.h"

#include <gtest/gtest.h>

namespace vplug {
namespace {

// Widens each ASCII byte to one ExtChar; the strings here hold ASCII only.
ExtString T(const char* ascii) {
  ExtString s;
  while (*ascii) s += static_cast<ExtChar>(*ascii++);
  return s;
}

// Every field is filled with something that needs care when written: a percent sign, a CJK letter,
// spaces in the path, a tab and a lone surrogate in a name, empty data, and three kinds of item.
Manifest Sample() {
  Manifest m;
  m.created = 133456789012345678ull;
  m.number = -7;
  m.pluginName = T("Clicker 100%");
  m.pluginName += static_cast<ExtChar>(0x4E2D);  // a CJK letter
  m.dllPath = T("C:\\Program Files\\x y\\clk.dll");
  m.dllView = 1;
  m.hasCopy = true;
  m.copyName = T("dll-copy.bin");
  m.copySize = 4096;
  // The MD5 bytes run f0, f1, f2 and so on, so the text holds the run f0f1f2 that the refusal rows
  // edit.
  for (size_t i = 0; i < m.copyMd5.size(); ++i) m.copyMd5[i] = static_cast<uint8_t>(0xF0 + i);

  SavedItem key;
  key.keyPath = T("Software\\Classes\\CLSID\\{7e57}");
  key.present = true;
  key.view = 2;
  // Subkeys are relative to keyPath, with the empty name for the key itself; each value names its
  // subkey from this list, and one in an unlisted subkey is refused.
  key.subkeys = {T(""), T("InprocServer32")};
  // The value fields are subkey, name, type and data bytes.
  key.values.push_back({T(""), T(""), 1, {'a', 0, 0, 0}});
  ExtString oddName = T("tab\there");
  oddName += static_cast<ExtChar>(0xD800);  // a lone surrogate: legal in a registry name
  key.values.push_back({T("InprocServer32"), oddName, 7, {'x', 0, 0, 0, 0, 0}});
  // Type 3 with no data bytes checks that empty data survives a round trip.
  key.values.push_back({T("InprocServer32"), T("empty"), 3, {}});
  m.items.push_back(key);

  // A value item: wholeKey is false, and its one saved value must carry valueName, or the parser
  // refuses the record.
  SavedItem value;
  value.wholeKey = false;
  value.hive = 2;
  value.view = 1;
  value.present = true;
  value.keyPath = T("Software\\Microsoft\\Internet Explorer\\Toolbar");
  value.valueName = T("{7e57}");
  value.values.push_back({T(""), T("{7e57}"), 3, {1, 2, 3}});
  m.items.push_back(value);

  // Left not present, it is written as a missing line, and any key or value under it is refused.
  SavedItem missing;
  missing.keyPath = T("Software\\Gone");
  m.items.push_back(missing);
  return m;
}

// Compares one field at a time, so a failure names the field that differs; the ASSERT on the
// counts stops before indexing past the shorter list.
void ExpectSame(const Manifest& a, const Manifest& b) {
  EXPECT_EQ(a.created, b.created);
  EXPECT_EQ(a.number, b.number);
  EXPECT_EQ(a.pluginName, b.pluginName);
  EXPECT_EQ(a.dllPath, b.dllPath);
  EXPECT_EQ(a.dllView, b.dllView);
  EXPECT_EQ(a.hasCopy, b.hasCopy);
  EXPECT_EQ(a.copyName, b.copyName);
  EXPECT_EQ(a.copySize, b.copySize);
  EXPECT_EQ(a.copyMd5, b.copyMd5);
  ASSERT_EQ(a.items.size(), b.items.size());
  for (size_t i = 0; i < a.items.size(); ++i) {
    const SavedItem &x = a.items[i], &y = b.items[i];
    EXPECT_EQ(x.wholeKey, y.wholeKey);
    EXPECT_EQ(x.hive, y.hive);
    EXPECT_EQ(x.view, y.view);
    EXPECT_EQ(x.present, y.present);
    EXPECT_EQ(x.keyPath, y.keyPath);
    EXPECT_EQ(x.valueName, y.valueName);
    EXPECT_EQ(x.subkeys, y.subkeys);
    ASSERT_EQ(x.values.size(), y.values.size());
    for (size_t k = 0; k < x.values.size(); ++k) {
      EXPECT_EQ(x.values[k].subkey, y.values[k].subkey);
      EXPECT_EQ(x.values[k].name, y.values[k].name);
      EXPECT_EQ(x.values[k].type, y.values[k].type);
      EXPECT_EQ(x.values[k].data, y.values[k].data);
    }
  }
}

TEST(QuarantineManifest, RoundTripKeepsEveryUnitAndByte) {
  Manifest in = Sample(), out;
  std::string text = WriteManifest(in);
  // Everything outside printable ASCII is escaped as a percent sign and four hex digits; a space,
  // for example, is %0020 and a percent sign is %0025.
  for (char c : text) ASSERT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F)) << "not plain ASCII: " << int(c);
  ASSERT_EQ(ParseManifest(text, out), ManifestError::kNone) << text;
  ExpectSame(in, out);
}

TEST(QuarantineManifest, ReadsCrLfLines) {
  std::string text = WriteManifest(Sample()), crlf;
  // Every LF becomes CR LF, so the parser has to drop a CR that comes before a line end.
  for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  Manifest out;
  ASSERT_EQ(ParseManifest(crlf, out), ManifestError::kNone);
  ExpectSame(Sample(), out);
}

// Only the first occurrence is replaced; EXPECT_NE flags a row whose anchor is missing, since that
// row would otherwise test the unaltered text.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

TEST(QuarantineManifest, RefusesAlteredText) {
  const std::string good = WriteManifest(Sample());
  // Each row pairs an altered text with the error that the parser must return for it.
  struct Row {
    const char* what;
    std::string text;
    ManifestError expected;
  } rows[] = {
      {"empty", "", ManifestError::kBadHeader},
      {"other version", Replace(good, "vplug-quarantine 1", "vplug-quarantine 2"), ManifestError::kBadHeader},
      {"no end", Replace(good, "end\n", ""), ManifestError::kTruncated},
      {"cut mid-line", good.substr(0, good.size() - 2), ManifestError::kTruncated},
      {"text after end", good + "number 1\n", ManifestError::kBadRecord},
      {"copy names a parent", Replace(good, "dll-copy dll-copy.bin", "dll-copy ..%005cx"), ManifestError::kUnsafeName},
      {"copy names a parent, raw", Replace(good, "dll-copy dll-copy.bin", "dll-copy ..\\x"),
       ManifestError::kUnsafeName},
      {"copy is ..", Replace(good, "dll-copy dll-copy.bin", "dll-copy .."), ManifestError::kUnsafeName},
      {"copy has a drive", Replace(good, "dll-copy dll-copy.bin", "dll-copy C:x"), ManifestError::kUnsafeName},
      {"copy has a slash", Replace(good, "dll-copy dll-copy.bin", "dll-copy a/b"), ManifestError::kUnsafeName},
      {"copy name empty", Replace(good, "dll-copy dll-copy.bin", "dll-copy "), ManifestError::kUnsafeName},
      {"short md5", Replace(good, "f0f1f2", "f0f1"), ManifestError::kBadField},
      {"md5 not hex", Replace(good, "f0f1f2", "f0g1f2"), ManifestError::kBadField},
      {"odd value hex", Replace(good, " 010203\n", " 01020\n"), ManifestError::kBadField},
      {"size overflows", Replace(good, " 4096 ", " 99999999999999999999 "), ManifestError::kBadField},
      {"number overflows", Replace(good, "number -7", "number 2147483648"), ManifestError::kBadField},
      {"number sign only", Replace(good, "number -7", "number -"), ManifestError::kBadField},
      {"hive 3", Replace(good, "item key 1 2", "item key 3 2"), ManifestError::kBadField},
      {"view 3", Replace(good, "item key 1 2", "item key 1 3"), ManifestError::kBadField},
      {"bad escape", Replace(good, "%0025", "%00G5"), ManifestError::kBadField},
      {"short escape", Replace(good, "name Clicker", "name %12"), ManifestError::kBadField},
      {"item without path", Replace(good, "missing Software\\Gone", "missing "), ManifestError::kBadField},
      {"absolute key path", Replace(good, "missing Software", "missing %005cSoftware"), ManifestError::kBadField},
      {"value before any item", Replace(good, "item key", "value  x 1 00\nitem key"), ManifestError::kBadRecord},
      {"value in an unlisted key", Replace(good, "key InprocServer32\n", ""), ManifestError::kBadRecord},
      {"two values for a value item", Replace(good, " 010203\n", " 010203\nvalue  {7e57} 3 00\n"),
       ManifestError::kBadRecord},
      {"value item names another value", Replace(good, "value  {7e57}", "value  {7e58}"), ManifestError::kBadRecord},
      {"key under a missing item", Replace(good, "Gone \n", "Gone \nkey x\n"), ManifestError::kBadRecord},
      {"relative DLL path", Replace(good, "dll-path C:", "dll-path "), ManifestError::kBadField},
      {"drive-relative DLL path", Replace(good, "dll-path C:\\", "dll-path C:"), ManifestError::kBadField},
      {"copy without a DLL path", Replace(Replace(good, "dll-view 1\n", ""), "dll-path C:\\Program%0020Files\\x%0020y\\clk.dll", "dll-path "),
       ManifestError::kBadRecord},
      {"DLL view 3", Replace(good, "dll-view 1", "dll-view 3"), ManifestError::kBadField},
      {"DLL view 0 written out", Replace(good, "dll-view 1", "dll-view 0"), ManifestError::kBadField},
      {"DLL view twice", Replace(good, "dll-view 1\n", "dll-view 1\ndll-view 2\n"), ManifestError::kBadRecord},
      {"DLL view after the copy", Replace(Replace(good, "dll-view 1\n", ""), "item key", "dll-view 1\nitem key"),
       ManifestError::kBadRecord},
      {"DLL view without a DLL path", Replace(good, "dll-path C:\\Program%0020Files\\x%0020y\\clk.dll", "dll-path "),
       ManifestError::kBadRecord},
      {"records out of order", Replace(good, "created", "creates"), ManifestError::kBadRecord},
      {"unknown record", Replace(good, "end\n", "extra 1\nend\n"), ManifestError::kBadRecord},
      {"extra field", Replace(good, "number -7", "number -7 1"), ManifestError::kBadRecord},
      {"raw control byte", Replace(good, "Clicker", "Cli\tker"), ManifestError::kBadField},
      {"too long", std::string(kMaxManifestLength + 1, 'x'), ManifestError::kTooLong},
  };
  // The output starts filled, with number 99, so a parser that stored the number before it refused
  // the text is caught.
  for (const Row& row : rows) {
    Manifest out = Sample();
    out.number = 99;
    EXPECT_EQ(ParseManifest(row.text, out), row.expected) << row.what;
    EXPECT_EQ(out.number, 99) << row.what << ": a refused text must leave the output alone";
  }
}

// A manifest of a DLL in the native view has no dll-view line and reads as view 0.
TEST(QuarantineManifest, DllViewIsWrittenOnlyWhenNamed) {
  Manifest in = Sample(), out;
  // With dllView 0 the writer leaves the line out, and the parser gives 0 when the line is absent.
  in.dllView = 0;
  std::string text = WriteManifest(in);
  EXPECT_EQ(text.find("dll-view"), std::string::npos);
  ASSERT_EQ(ParseManifest(text, out), ManifestError::kNone);
  EXPECT_EQ(out.dllView, 0u);
  in.dllView = 2;
  // out still holds view 0 from the first parse, so reading 2 shows that the line's value replaced
  // it.
  ASSERT_EQ(ParseManifest(WriteManifest(in), out), ManifestError::kNone);
  EXPECT_EQ(out.dllView, 2u);
}

TEST(QuarantineManifest, DllPathsMustBeAbsolute) {
  struct Row {
    const char* path;
    bool absolute;
  } rows[] = {
      {"C:\\x.dll", true}, {"z:\\a\\b.dll", true}, {"\\\\server\\share\\x.dll", true},
      {"C:x.dll", false},    {"x.dll", false},           {"\\x.dll", false},
      {"\\\\\\x", false},      {"1:\\x", false},         {"", false},
  };
  // A drive letter with a backslash, or two backslashes followed by a server name, counts as
  // absolute; a drive-relative path, a rooted path without a drive, and a digit in place of the
  // drive letter do not.
  for (const Row& row : rows) EXPECT_EQ(IsAbsoluteWindowsPath(T(row.path)), row.absolute) << row.path;
}

TEST(QuarantineEntryId, MadeOfSafeCharactersAndChecked) {
  // The id is the date digits, a dash, the time digits, then the two numbers, each joined by
  // dashes.
  ExtString id = MakeEntryId({2026, 12, 12, 15, 30, 12}, 4242, 7);
  EXPECT_EQ(id, T("20261212-153012-4242-7"));
  EXPECT_TRUE(IsSafeEntryId(id.c_str()));
  struct Row {
    const char* id;
    bool safe;
  } rows[] = {
      {"", false}, {"..", false}, {"a\\b", false}, {"a/b", false}, {"a:b", false}, {"a b", false},
      {"a.b", false}, {"20261212-153012-1-1", true}, {"ABCxyz-09", true},
      {"123456789012345678901234567890123456789012345678901234567890123", true},    // 63: fits
      {"1234567890123456789012345678901234567890123456789012345678901234", false},  // 64: does not
  };
  // Letters, digits and dashes pass, up to 63 characters; dots, slashes, backslashes, colons and
  // spaces are refused, so an id joined to the folder names one child folder.
  for (const Row& row : rows) EXPECT_EQ(IsSafeEntryId(T(row.id).c_str()), row.safe) << row.id;
  // A null pointer is refused.
  EXPECT_FALSE(IsSafeEntryId(nullptr));
}

}  // namespace
}  // namespace vplug
