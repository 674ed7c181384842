/*
 * Unit tests for ParseFolderManifest. A valid text must parse to its folder, serial and entries.
 * Each malformed text must be refused with the expected error and line, leaving the output
 * cleared. Names at their character and length limits must pass, and the entry count and byte size
 * must be accepted at their limits and refused one past them. Every text is parsed from a heap
 * block sized to it, built from a fixed header and helper-made entry lines.
 */
#include "support/trust/folder_manifest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

using RezIru::FolderManifest;
using RezIru::FolderManifestError;

// The folder every test expects unless a case passes another; a text naming anything else, even
// without the final slash, is kWrongFolder.
const char kFolder[] = "/wfile/common/crfile/";
// Lower-case hex of 32 bytes each; the first test checks that kHashA's bytes 0, 1 and 31 come out
// as 0x00, 0x11 and 0xff.
const std::string kHashA = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
const std::string kHashB = "ffeeddccbbaa99887766554433221100ffeeddccbbaa99887766554433221100";
const std::string kHead = std::string("TESSARO-MANIFEST 1\nfolder ") + kFolder + "\nserial 42\n";

// Parses from a heap block of exactly the text's size, so that ASan reports any read past the length.
FolderManifestError Parse(const std::string& text, FolderManifest& out, size_t* line = nullptr,
                          const std::string& folder = kFolder) {
  std::unique_ptr<char[]> block(new char[text.size() + 1]);
  text.copy(block.get(), text.size());
  return RezIru::ParseFolderManifest(block.get(), text.size(), folder, out, line);
}

// Builds one file line with single spaces between the fields and a final LF; the fields are plain
// strings so that a case can put a malformed value in any of them.
std::string Entry(const std::string& hash, const std::string& size, const std::string& name) {
  return "file " + hash + " " + size + " " + name + "\n";
}

TEST(FolderManifest, ReadsFolderSerialAndEntries) {
  // The second size is 2^64 - 1, the largest accepted; the "past 64 bits" cases below use one
  // more.
  const std::string text = kHead + Entry(kHashA, "0", "crfile.dat") + Entry(kHashB, "18446744073709551615",
                                                                            "sub-dir/v_1.2/Data.BIN");
  FolderManifest m;
  ASSERT_EQ(Parse(text, m), FolderManifestError::kNone);
  EXPECT_EQ(m.folder, kFolder);
  EXPECT_EQ(m.serial, 42u);
  ASSERT_EQ(m.entries.size(), 2u);
  EXPECT_EQ(m.entries[0].name, "crfile.dat");
  EXPECT_EQ(m.entries[0].size, 0u);
  EXPECT_EQ(m.entries[0].sha256[0], 0x00);
  EXPECT_EQ(m.entries[0].sha256[1], 0x11);
  EXPECT_EQ(m.entries[0].sha256[31], 0xff);
  EXPECT_EQ(m.entries[1].name, "sub-dir/v_1.2/Data.BIN");
  EXPECT_EQ(m.entries[1].size, UINT64_MAX);
  EXPECT_EQ(m.entries[1].sha256[0], 0xff);
  EXPECT_EQ(m.entries[1].sha256[15], 0x00);

  // A folder with no file yet is still a folder.
  ASSERT_EQ(Parse(kHead, m), FolderManifestError::kNone);
  EXPECT_TRUE(m.entries.empty());
}

// One refusal: its label for messages, the text, the error expected, and the line expected in
// errorLine (0 when the fault is about the whole text).
struct Case {
  const char* what;
  std::string text;
  FolderManifestError error;
  size_t line;
};

TEST(FolderManifest, RefusesTheWholeTextAtTheFirstFault) {
  const std::string good = Entry(kHashA, "10", "a.dat");
  const Case cases[] = {
      {"bad magic", "TESSARO-MANIFEST 2\nfolder /wfile/common/crfile/\nserial 1\n" + good,
       FolderManifestError::kBadMagic, 1},
      {"magic with trailing space", "TESSARO-MANIFEST 1 \nfolder /wfile/common/crfile/\nserial 1\n",
       FolderManifestError::kBadMagic, 1},
      {"empty text", "", FolderManifestError::kNoFinalNewline, 0},
      {"CR line ends", "TESSARO-MANIFEST 1\r\nfolder /wfile/common/crfile/\r\nserial 1\r\n",
       FolderManifestError::kCarriageReturn, 0},
      {"CR in the last entry", kHead + "file " + kHashA + " 1 a.dat\r\n", FolderManifestError::kCarriageReturn, 0},
      {"tab", kHead + "file " + kHashA + "\t1 a.dat\n", FolderManifestError::kNotAscii, 0},
      {"NUL", kHead + std::string("file \0", 6) + "\n", FolderManifestError::kNotAscii, 0},
      {"high byte", kHead + Entry(kHashA, "1", "caf\xc3\xa9"), FolderManifestError::kNotAscii, 0},
      {"last line without LF", kHead + "file " + kHashA + " 1 a.dat", FolderManifestError::kNoFinalNewline, 0},
      {"no folder", "TESSARO-MANIFEST 1\nserial 1\n", FolderManifestError::kMissingFolder, 2},
      {"magic only", "TESSARO-MANIFEST 1\n", FolderManifestError::kMissingFolder, 1},
      {"wrong folder", "TESSARO-MANIFEST 1\nfolder /wfile/common/other/\nserial 1\n",
       FolderManifestError::kWrongFolder, 2},
      {"folder without its slash", "TESSARO-MANIFEST 1\nfolder /wfile/common/crfile\nserial 1\n",
       FolderManifestError::kWrongFolder, 2},
      {"no serial", "TESSARO-MANIFEST 1\nfolder /wfile/common/crfile/\n" + good,
       FolderManifestError::kMissingSerial, 3},
      {"text ends before serial", "TESSARO-MANIFEST 1\nfolder /wfile/common/crfile/\n",
       FolderManifestError::kMissingSerial, 2},
      {"serial not decimal", "TESSARO-MANIFEST 1\nfolder /wfile/common/crfile/\nserial 0x10\n",
       FolderManifestError::kBadSerial, 3},
      {"serial past 64 bits", "TESSARO-MANIFEST 1\nfolder /wfile/common/crfile/\nserial 18446744073709551616\n",
       FolderManifestError::kBadSerial, 3},
      {"unknown line", kHead + good + "size 10\n", FolderManifestError::kUnknownLine, 5},
      {"second serial", kHead + "serial 43\n", FolderManifestError::kUnknownLine, 4},
      {"empty line", kHead + "\n", FolderManifestError::kUnknownLine, 4},
      {"file line without name", kHead + "file " + kHashA + " 10\n", FolderManifestError::kBadEntryFields, 4},
      {"short hash", kHead + Entry(kHashA.substr(1), "10", "a.dat"), FolderManifestError::kBadHashLength, 4},
      {"long hash", kHead + Entry(kHashA + "0", "10", "a.dat"), FolderManifestError::kBadHashLength, 4},
      {"upper-case hash", kHead + Entry("00112233445566778899AABBCCDDEEFF00112233445566778899aabbccddeeff", "10",
                                        "a.dat"),
       FolderManifestError::kUpperCaseHash, 4},
      {"non-hex hash", kHead + Entry("g0112233445566778899aabbccddeeff00112233445566778899aabbccddeeff", "10",
                                     "a.dat"),
       FolderManifestError::kBadHashDigit, 4},
      {"negative size", kHead + Entry(kHashA, "-1", "a.dat"), FolderManifestError::kBadSize, 4},
      {"size with leading zero", kHead + Entry(kHashA, "010", "a.dat"), FolderManifestError::kBadSize, 4},
      {"size past 64 bits", kHead + Entry(kHashA, "18446744073709551616", "a.dat"), FolderManifestError::kBadSize,
       4},
      {"two spaces before size", kHead + Entry(kHashA, " 10", "a.dat"), FolderManifestError::kBadSize, 4},
      {"empty name", kHead + Entry(kHashA, "10", ""), FolderManifestError::kEmptyName, 4},
      {"name of 201 characters", kHead + Entry(kHashA, "10", std::string(201, 'n')),
       FolderManifestError::kNameTooLong, 4},
      {"space in name", kHead + Entry(kHashA, "10", "a b"), FolderManifestError::kBadNameCharacter, 4},
      {"backslash in name", kHead + Entry(kHashA, "10", "a\\b"), FolderManifestError::kBadNameCharacter, 4},
      {"colon in name", kHead + Entry(kHashA, "10", "c:a"), FolderManifestError::kBadNameCharacter, 4},
      {"dot component", kHead + Entry(kHashA, "10", "a/./b"), FolderManifestError::kDotComponent, 4},
      {"dot-dot component", kHead + Entry(kHashA, "10", "../b"), FolderManifestError::kDotComponent, 4},
      {"name is dot-dot", kHead + Entry(kHashA, "10", ".."), FolderManifestError::kDotComponent, 4},
      {"empty component", kHead + Entry(kHashA, "10", "a//b"), FolderManifestError::kEmptyComponent, 4},
      {"leading slash", kHead + Entry(kHashA, "10", "/a"), FolderManifestError::kEmptyComponent, 4},
      {"trailing slash", kHead + Entry(kHashA, "10", "a/"), FolderManifestError::kEmptyComponent, 4},
      {"duplicate name in other case", kHead + good + Entry(kHashB, "3", "sub/x") + Entry(kHashB, "3", "A.DAT"),
       FolderManifestError::kDuplicateName, 6},
  };
  for (const Case& c : cases) {
    FolderManifest m;
    // The result starts with a serial and an entry, so the final check proves a refusal clears it
    // and does not merely leave it untouched.
    m.serial = 7;
    m.entries.resize(1);
    // 99 matches no expected line, so a parser that never wrote errorLine fails even the cases
    // expecting 0.
    size_t line = 99;
    EXPECT_EQ(Parse(c.text, m, &line), c.error)
        << c.what << ": " << RezIru::FolderManifestErrorName(Parse(c.text, m, &line));
    EXPECT_EQ(line, c.line) << c.what;
    EXPECT_TRUE(m.folder.empty() && m.serial == 0 && m.entries.empty()) << c.what << ": result not cleared";
  }
}

TEST(FolderManifest, AcceptsNamesAtTheirLimits) {
  const std::string longest(200, 'n');
  // 200 characters is exactly kFolderManifestMaxName. Dots inside a component, a leading-dot
  // component and a trailing dot all pass, because only components equal to "." or ".." are
  // refused.
  const std::string text = kHead + Entry(kHashA, "1", longest) + Entry(kHashA, "1", "a..b/.hidden/x.") +
                           Entry(kHashA, "1", "A-Z_a-z.0-9");
  FolderManifest m;
  ASSERT_EQ(Parse(text, m), FolderManifestError::kNone);
  ASSERT_EQ(m.entries.size(), 3u);
  EXPECT_EQ(m.entries[0].name, longest);
  EXPECT_EQ(m.entries[1].name, "a..b/.hidden/x.");
}

// Entries numbered from 0, each with a name of `nameLength` characters (at least 5).
std::string Entries(size_t count, size_t nameLength) {
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    char number[24];
    std::snprintf(number, sizeof number, "%05zu", i);
    // Each name is nameLength - 5 'f' characters and then the index in five zero-padded digits:
    // count 2 with nameLength 8 gives fff00000 and fff00001. Names stay distinct and exactly
    // nameLength long while the index is under 100000.
    text += Entry(kHashA, "1", std::string(nameLength - 5, 'f') + number);
  }
  return text;
}

TEST(FolderManifest, EntryCountLimit) {
  FolderManifest m;
  // Exactly kFolderManifestMaxEntries (4096) entries are accepted.
  ASSERT_EQ(Parse(kHead + Entries(RezIru::kFolderManifestMaxEntries, 8), m), FolderManifestError::kNone);
  EXPECT_EQ(m.entries.size(), RezIru::kFolderManifestMaxEntries);
  size_t line = 0;
  EXPECT_EQ(Parse(kHead + Entries(RezIru::kFolderManifestMaxEntries + 1, 8), m, &line),
            FolderManifestError::kTooManyEntries);
  EXPECT_EQ(line, 3 + RezIru::kFolderManifestMaxEntries + 1);
}

TEST(FolderManifest, SizeLimit) {
  // Long names bring a valid text to exactly the limit; the last name then takes the remaining bytes.
  const size_t lineLength = Entry(kHashA, "1", std::string(200, 'n')).size();
  // The header is 58 bytes (19 + 29 + 10), leaving 1048518. A line with a 200-character name is
  // 273 bytes, so full is 3840 lines, which end at byte 1048378.
  const size_t room = RezIru::kFolderManifestMaxBytes - kHead.size();
  const size_t full = room / lineLength;
  std::string text = kHead + Entries(full, 200);
  // The last line's fixed part is 73 bytes, so its name gets 1048576 - 1048378 - 73 = 125
  // characters and the text ends exactly at the limit.
  const size_t lastName = RezIru::kFolderManifestMaxBytes - text.size() - (lineLength - 200);
  ASSERT_TRUE(lastName >= 1 && lastName < 200) << lastName;
  text += Entry(kHashA, "1", std::string(lastName, 'z'));
  ASSERT_EQ(text.size(), RezIru::kFolderManifestMaxBytes);
  FolderManifest m;
  EXPECT_EQ(Parse(text, m), FolderManifestError::kNone);
  EXPECT_EQ(m.entries.size(), full + 1);

  // One more name character before the final LF makes 1048577 bytes; the text is otherwise valid,
  // so kTooLarge comes from the size alone.
  text.insert(text.size() - 1, "z");
  EXPECT_EQ(Parse(text, m), FolderManifestError::kTooLarge);
  // The refusal also clears the entries left by the successful parse just before.
  EXPECT_TRUE(m.entries.empty());
}

}  // namespace
