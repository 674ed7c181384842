/*
 * Tests publishing end to end. ParseSourceList turns text into a Library, WriteLibrary serialises
 * it, and ReadLibrary with Lookup must find the same plug-ins again. The publishing tool, run as a
 * separate process, must either write the shipped list or, when it refuses a source, leave an
 * existing output file unchanged byte for byte. The refusal table checks that each source-list
 * error names the line at fault.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/library/library_lookup.h"
#include "engine/library/library_writer.h"
#include "engine/library/source_list.h"
#include "engine/library/tests/test_library.h"

namespace {

using namespace pluginlib;

// Reads in binary mode so that comparing old and new output sees every byte unaltered.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Plug-in 10 uses every key kind and gives its MD5 in upper-case hex. Plug-in 11's name ends in a
// three-byte UTF-8 character that must read back as one UTF-16 unit.
constexpr const char* kGood =
    "# comment\n"
    "[plugin 10]\n"
    "level = 5\n"
    "name = Example Bad\n"
    "clsid = {0a0b0c0d-1122-3344-5566-778899aabbcc}\n"
    "md5 = 00112233445566778899AABBCCDDEEFF\n"
    "pattern = exbad*.dll\n"
    "\n"
    "[plugin 11]\n"
    "level = 1\n"
    "name = Example Good \xE2\x9C\x93\n"
    "maker = Example Maker\n"
    "pattern = exgood?.ocx\n";

TEST(PublishLibrary, SourceListRoundTripsThroughTheFile) {
  Library parsed;
  std::string error;
  ASSERT_TRUE(ParseSourceList(kGood, &parsed, &error)) << error;
  std::vector<uint8_t> file = WriteLibrary(parsed);
  Library read;
  ASSERT_EQ(ReadLibrary(file.data(), file.size(), &read), ReadError::kNone);
  ASSERT_EQ(read.entries.size(), 2u);
  EXPECT_TRUE(read.entries[1].name == String(u"Example Good \u2713"));
  EXPECT_TRUE(read.entries[1].maker == pluginlib_test::U("Example Maker"));
  // The CLSID is stored in GUID memory layout: Data1..Data3 byte-swapped.
  const Bytes16 clsid = {0x0d, 0x0c, 0x0b, 0x0a, 0x22, 0x11, 0x44, 0x33,
                         0x55, 0x66, 0x77, 0x88, 0x99, 0xaa, 0xbb, 0xcc};
  PluginQuery q;
  q.clsid = &clsid;
  LookupResult found = Lookup(read, q);
  ASSERT_NE(found.entry, nullptr);
  EXPECT_EQ(found.entry->number, 10);
  EXPECT_EQ(found.entry->level, 5u);
  // The source wrote this MD5 in upper-case hex. Matching it here, and landing on the same entry
  // object as the CLSID search, shows both keys survive the write and read and lead to one entry.
  Bytes16 md5 = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
  PluginQuery byMd5;
  byMd5.md5 = &md5;
  EXPECT_EQ(Lookup(read, byMd5).entry, found.entry);
}

TEST(PublishLibrary, RefusesBadSourceLists) {
  const std::string head = "[plugin 1]\nlevel = 4\nname = X\n";
  struct Row {
    std::string source;
    const char* message;  // part of the error, line number included
  } rows[] = {
      {head + "pattern = *.dll\n", "line 4: over-broad"},
      {head + "pattern = *\n", "line 4: over-broad"},
      {head + "pattern = ?*.ocx\n", "line 4: over-broad"},
      {head + "pattern = c:\\win\\exbad.dll\n", "line 4: pattern holds a path separator"},
      {head + "pattern = " + std::string(261, 'a') + "\n", "line 4: pattern longer than 260"},
      {head + "md5 = 0011\n", "line 4: malformed md5"},
      {head + "md5 = 00112233445566778899aabbccddeeXX\n", "line 4: malformed md5"},
      {head + "clsid = 0a0b0c0d-1122-3344-5566-778899aabbcc\n", "line 4: malformed clsid"},
      {head + "clsid = {0a0b0c0d-1122-3344-5566-778899aabbcg}\n", "line 4: malformed clsid"},
      {head + "clsid = {0a0b0c0d-11223-344-5566-778899aabbcc}\n", "line 4: malformed clsid"},
      {"[plugin 1]\nlevel = 0\n", "line 2: level must be 1 to 5"},
      {"[plugin 1]\nlevel = 6\n", "line 2: level must be 1 to 5"},
      {"[plugin 1]\nlevel = 45\n", "line 2: level must be 1 to 5"},
      {head + "md5 = 00112233445566778899aabbccddeeff\n[plugin 1]\n", "line 5: duplicate plug-in number 1"},
      {"[plugin 0]\n", "line 1: plug-in number must be"},
      {"[plugin 2147483648]\n", "line 1: plug-in number must be"},
      {"[plugin -3]\n", "line 1: plug-in number must be"},
      {head + "name = Y\n", "line 4: field 'name' given twice"},
      {head + "colour = red\n", "line 4: unknown field 'colour'"},
      {"level = 3\n", "line 1: a field outside"},
      {head + "md5\n", "line 4: expected 'field = value'"},
      {head, "line 1: plug-in 1 has no clsid, md5 or pattern"},
      {"[plugin 1]\nname = X\nmd5 = 00112233445566778899aabbccddeeff\n", "line 1: plug-in 1 has no level"},
      {"[plugin 1]\nlevel = 2\nmd5 = 00112233445566778899aabbccddeeff\n", "line 1: plug-in 1 has no name"},
      {head + "name = " + std::string(129, 'n') + "\n", "given twice"},
      {"[plugin 1]\nlevel = 2\nname = " + std::string(129, 'n') + "\n", "line 3: name longer than 128"},
      {head + "description = " + std::string(1025, 'd') + "\n", "line 4: description longer than 1024"},
      {head + "maker = bad \xC3\x28 utf-8\n", "line 4: maker is not valid UTF-8"},
      {head + "md5 = 00112233445566778899aabbccddeeff\n[plugin 2]\nlevel = 1\nname = Y\n"
              "md5 = 00112233445566778899AABBCCDDEEFF\n",
       "line 8: md5 00112233445566778899aabbccddeeff already belongs to plug-in 1"},
  };
  for (const Row& r : rows) {
    Library lib;
    std::string error;
    EXPECT_FALSE(ParseSourceList(r.source, &lib, &error)) << r.source;
    EXPECT_NE(error.find(r.message), std::string::npos) << "got: " << error << "\nwanted: " << r.message;
  }
}

// Runs the tool through std::system on the build's source list and expects exit status 0. It then
// needs some entry above level 3 to carry a key of each kind whose value casts to 1, 2 and 3. A
// second run on a source with the over-broad pattern *.dll must fail and must leave the earlier
// output's bytes as they were.
TEST(PublishLibrary, ToolWritesTheShippedListAndKeepsTheOldFileOnRefusal) {
  std::string dir = ::testing::TempDir();
  std::string out = dir + "pluginlib_test.dat", bad = dir + "pluginlib_bad.src";
  std::remove(out.c_str());
  // Output is thrown away through /dev/null, so this command line assumes a POSIX shell.
  ASSERT_EQ(std::system((std::string(PUBLISH_TOOL) + " " + PLUGINLIB_SOURCE + " " + out + " >/dev/null").c_str()), 0);
  std::string published = ReadFile(out);
  Library lib;
  ASSERT_EQ(ReadLibrary(reinterpret_cast<const uint8_t*>(published.data()), published.size(), &lib),
            ReadError::kNone);
  // The shipped list marks malicious plug-ins by each kind of key.
  bool malicious[4] = {};
  for (const Entry& e : lib.entries)
    for (const Key& k : e.keys)
      if (e.level > 3) malicious[static_cast<int>(k.kind)] = true;
  EXPECT_TRUE(malicious[1] && malicious[2] && malicious[3]);

  std::ofstream(bad) << "[plugin 1]\nlevel = 5\nname = X\npattern = *.dll\n";
  int status = std::system((std::string(PUBLISH_TOOL) + " " + bad + " " + out + " 2>/dev/null").c_str());
  EXPECT_NE(status, 0);
  EXPECT_EQ(ReadFile(out), published);
  std::remove(out.c_str());
  std::remove(bad.c_str());
}

}  // namespace
