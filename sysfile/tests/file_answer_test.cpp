// The choice of a clean build from the file server's answer about one file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sysfile/file_answer.h"

namespace sysfile {
namespace {

// Four well-formed MD5 texts of 32 hex digits, each different, so the MD5 a row expects shows
// which entry was chosen.
const std::string kA(32, 'a'), kB(32, 'b'), kC(32, 'c'), kD(32, 'd');

// Widens one byte to one wchar_t, which is correct only for ASCII; every expected MD5 and version
// here is ASCII.
std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// The default update set holds "default" and "kb2618444", so entries keyed by either name count as
// installed and any other update name does not; rows can pass a different set.
SystemInventory Inventory(const wchar_t* os, const wchar_t* language, const wchar_t* servicePack,
                          std::set<std::wstring> updates = {L"default", L"kb2618444"}) {
  SystemInventory inventory;
  inventory.os = os;
  inventory.language = language;
  inventory.servicePack = servicePack;
  inventory.updates = std::move(updates);
  return inventory;
}

// The system most rows are matched against: XP, language chs, SP3, with both default updates
// installed.
const SystemInventory kXpChsSp3 = Inventory(L"xp", L"chs", L"sp3");

// A JSON array of strings: the name, then the entries.
std::string Answer(const std::vector<std::string>& entries, const std::string& name = "wininet.dll") {
  // Answer({"x"}) gives ["wininet.dll","x"]; entries are pasted in unescaped, so a quote or
  // backslash inside an entry would change the JSON rather than the entry.
  std::string body = "[\"" + name + "\"";
  for (const std::string& entry : entries) body += ",\"" + entry + "\"";
  return body + "]";
}

// What one evaluation must yield: the result code, then, only for a chosen build, its MD5 and
// version and the versions the answer lists for the chosen entry's family, in answer order.
struct Expected {
  int32_t code;
  std::string md5, version;
  std::vector<std::string> known;
};

void ExpectAnswer(const std::string& body, const SystemInventory& inventory, const Expected& expected) {
  // Only the first 400 characters go into the trace, so the mebibyte body of the limit test stays
  // out of failure messages.
  SCOPED_TRACE(body.substr(0, 400));
  FileRecordChoice choice;
  // A value the evaluator never produces, so it can be checked that a result other than a choice
  // leaves the output alone.
  choice.version = L"untouched";
  const int32_t code = EvaluateFileAnswer(body, L"wininet.dll", inventory, &choice);
  ASSERT_EQ(expected.code, code);
  if (code != kAnswerChosen) {
    EXPECT_EQ(L"untouched", choice.version);
    return;
  }
  EXPECT_EQ(Wide(expected.md5), choice.md5);
  EXPECT_EQ(Wide(expected.version), choice.version);
  // The download path is the fixed prefix plus the chosen MD5, so a row's expected MD5 also fixes
  // the expected URL.
  EXPECT_EQ(L"/wfile/sys3_common/" + Wide(expected.md5), choice.downloadUrl);
  std::vector<std::wstring> known;
  for (const std::string& version : expected.known) known.push_back(Wide(version));
  EXPECT_EQ(known, choice.knownVersions);
}

// Rows write the code as 0 for a chosen build and 1 where no entry fits. First row traced: both
// gdr builds fit and 6.0.2900.6049 exceeds 5512, so kB wins; the qfe entry is higher still but its
// branch never fits, yet it shares the family kb2618444.xp.chs.sp3 and so is listed as known,
// while 5512 belongs to the family default.xp.chs.sp3 and is not.
TEST(FileAnswer, ChoosesTheHighestFittingBuild) {
  // Order within a row matters: among equal versions the earlier entry stays, so the "later" and
  // "earlier" rows swap two entries to show the larger last part wins either way.
  struct Row {
    const char* what;
    std::vector<std::string> entries;
    SystemInventory inventory;
    Expected expected;
  } rows[] = {
      {"the installed update's gdr build over the default; its qfe build never chosen but known",
       {"default.xp.chs.sp3.gdr>6.0.2900.5512>" + kA, "kb2618444.xp.chs.sp3.gdr>6.0.2900.6049>" + kB,
        "kb2618444.xp.chs.sp3.qfe>6.0.2900.6100>" + kC},
       kXpChsSp3, {0, kB, "6.0.2900.6049", {"6.0.2900.6049", "6.0.2900.6100"}}},
      {"an update that is not installed is skipped",
       {"kb999.xp.chs.sp3.gdr>9.0.0.0>" + kC, "default.xp.chs.sp3.gdr>1.0>" + kA}, kXpChsSp3,
       {0, kA, "1.0", {"1.0"}}},
      {"update names compare exactly", {"KB2618444.xp.chs.sp3.gdr>9.0.0.0>" + kC, "default....>1.0>" + kA},
       kXpChsSp3, {0, kA, "1.0", {"1.0"}}},
      {"every update not installed, none default", {"kb1.xp.chs.sp3.gdr>1.0>" + kA, "kb2.xp.chs.sp3.gdr>2.0>" + kB},
       kXpChsSp3, {1, "", "", {}}},
      {"the larger last part wins, later", {"default.xp.chs.sp3.gdr>6.0.2900.5512>" + kA,
        "default.xp.chs.sp3.gdr>6.0.2900.5513>" + kB}, kXpChsSp3,
       {0, kB, "6.0.2900.5513", {"6.0.2900.5512", "6.0.2900.5513"}}},
      {"the larger last part wins, earlier", {"default.xp.chs.sp3.gdr>6.0.2900.5513>" + kB,
        "default.xp.chs.sp3.gdr>6.0.2900.5512>" + kA}, kXpChsSp3,
       {0, kB, "6.0.2900.5513", {"6.0.2900.5513", "6.0.2900.5512"}}},
      {"00 equals 0: the later does not replace the earlier",
       {"default.xp.chs.sp3.gdr>6.00.1.1>" + kA, "default.xp.chs.sp3.gdr>6.0.1.1>" + kB}, kXpChsSp3,
       {0, kA, "6.00.1.1", {"6.00.1.1", "6.0.1.1"}}},
      {"equal versions keep the earlier", {"default.xp.chs.sp3.gdr>1.2>" + kA, "default.xp.chs.sp3.>1.2.0.0>" + kB},
       kXpChsSp3, {0, kA, "1.2", {"1.2", "1.2.0.0"}}},
      {"sp rtm is sp0", {"default.xp.chs.rtm.gdr>5.0>" + kA, "default.xp.chs.sp1.gdr>6.0>" + kB},
       Inventory(L"xp", L"chs", L"sp0"), {0, kA, "5.0", {"5.0"}}},
      {"sp rtm is not sp3", {"default.xp.chs.rtm.gdr>5.0>" + kA}, kXpChsSp3, {1, "", "", {}}},
      {"empty components fit every system; another language does not",
       {"default.xp.enu.sp3.gdr>9.0>" + kC, "default.xp..sp3.gdr>2.0>" + kB, "default....>1.0>" + kA},
       Inventory(L"xp", L"", L"sp3"), {0, kB, "2.0", {"2.0"}}},
      {"a language the machine lacks fits only an empty component",
       {"default.xp.chs.sp3.gdr>9.0>" + kC, "default.xp.enu.sp3.gdr>9.0>" + kD}, Inventory(L"xp", L"", L"sp3"),
       {1, "", "", {}}},
      {"components and branch without regard to case", {"default.XP.Chs.SP3.GDR>1.0>" + kA}, kXpChsSp3,
       {0, kA, "1.0", {"1.0"}}},
      {"branches other than empty, gdr and rtm never fit",
       {"default.xp.chs.sp3.qfe>9.0>" + kA, "default.xp.chs.sp3.ldr>9.0>" + kB, "default.xp.chs.sp3.gdrx>9.0>" + kC,
        "default.xp.chs.sp3.rtm>1.0>" + kD},
       kXpChsSp3, {0, kD, "1.0", {"9.0", "9.0", "9.0", "1.0"}}},  // all one family
      {"the branch ends at a fifth dot", {"default.xp.chs.sp3.gdr.extra>1.0>" + kA}, kXpChsSp3,
       {0, kA, "1.0", {"1.0"}}},
      {"the family is the key cut at its last dot, compared exactly",
       {"default.xp.chs.sp3.gdr.one>1.0>" + kA, "default.xp.chs.sp3.gdr.two>2.0>" + kB,
        "default.xp.chs.sp3.qfe>3.0>" + kC, "default.xp.chs.sp3.GDR.x>0.4>" + kC, "default.XP.chs.sp3.gdr>0.5>" + kC},
       Inventory(L"xp", L"chs", L"sp3", {L"default"}), {0, kB, "2.0", {"1.0", "2.0"}}},
      {"the known versions leave out other updates, other systems and malformed entries",
       {"default.xp.chs.sp3.gdr>1.0>" + kA, "kb2618444.xp.chs.sp3.gdr>0.5>" + kB, "default.xp..sp3.gdr>0.7>" + kB,
        "default.xp.chs.sp3.qfe>bad>" + kC, "default.xp.chs.sp3.qfe>3.0>short"},
       kXpChsSp3, {0, kA, "1.0", {"1.0"}}},
      {"the installed answer is looked up again when the name returns",
       {"default.xp.chs.sp3.gdr>1.0>" + kA, "kb1.xp.chs.sp3.gdr>9.0>" + kB, "default.xp.chs.sp3.gdr>3.0>" + kC},
       kXpChsSp3, {0, kC, "3.0", {"1.0", "3.0"}}},
      {"an empty update name is never installed, first or later",
       {".xp.chs.sp3.gdr>9.0>" + kB, "default.xp.chs.sp3.gdr>1.0>" + kA, ".xp.chs.sp3.gdr>8.0>" + kC},
       Inventory(L"xp", L"chs", L"sp3", {L"default", L""}), {0, kA, "1.0", {"1.0"}}},
      {"malformed MD5s are skipped; the chosen one is lower case",
       {"default.xp.chs.sp3.gdr>9.0>" + kA.substr(1), "default.xp.chs.sp3.gdr>9.0>" + kA + "a",
        "default.xp.chs.sp3.gdr>9.0>" + kA.substr(1) + "g", "default.xp.chs.sp3.gdr>9.0>" + kA + ">",
        "default.xp.chs.sp3.gdr>9.0>", "default.xp.chs.sp3.gdr>1.0>0123456789ABCDEFabcdef0123456789"},
       kXpChsSp3, {0, "0123456789abcdefabcdef0123456789", "1.0", {"1.0"}}},
      {"malformed versions are skipped",
       {"default.xp.chs.sp3.gdr>65536.0>" + kB, "default.xp.chs.sp3.gdr>9.0.0.0.1>" + kB,
        "default.xp.chs.sp3.gdr>>" + kB, "default.xp.chs.sp3.gdr>9..0>" + kB, "default.xp.chs.sp3.gdr>9.0a>" + kB,
        "default.xp.chs.sp3.gdr> 9.0>" + kB, "default.xp.chs.sp3.gdr>65535.1>" + kA},
       kXpChsSp3, {0, kA, "65535.1", {"65535.1"}}},
      {"entries without their parts are skipped",
       {"default", "default.xp.chs.sp3.gdr", "default.xp.chs.sp3.gdr>9.0", "default.xp.chs.sp3>9.0>" + kB,
        "default>9.0>" + kB, "default.xp.chs.sp3.gdr>1.0>" + kA},
       kXpChsSp3, {0, kA, "1.0", {"1.0"}}},
      {"nothing fits", {"default.2003.chs.sp3.gdr>1.0>" + kA}, kXpChsSp3, {1, "", "", {}}},
  };
  // Each row runs under its own trace, so a failure names the row's description as well as the
  // body.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ExpectAnswer(Answer(row.entries), row.inventory, row.expected);
  }
}

// The first element must be a string equal to the file name, ignoring case; any other first
// element gives nothing-applies, while a body that is not one complete array with at least one
// entry after the name fails.
TEST(FileAnswer, NameAndShape) {
  // An entry that fits kXpChsSp3, already quoted so rows can splice it into hand-written bodies.
  const std::string entry = "\"default.xp.chs.sp3.gdr>1.0>" + kA + "\"";
  const Expected chosen{0, kA, "1.0", {"1.0"}};
  const Expected nothing{1, "", "", {}};
  const Expected failed{kAnswerFailed, "", "", {}};
  struct Row {
    std::string body;
    Expected expected;
  } rows[] = {
      {"[\"WININET.DLL\"," + entry + "]", chosen},  // the name without regard to case
      {" \r\n[\"wininet.dll\" , 5, null, [\"x\"], {\"a\": 1}, " + entry + "] ", chosen},  // non-strings skipped
      {"[\"wininet.dll.x64\"," + entry + "]", nothing},  // another architecture's answer
      {"[\"urlmon.dll\"," + entry + "]", nothing},
      {"[7," + entry + "]", nothing},
      {"[null," + entry + "]", nothing},
      {"[\"wininet.dll\",\"kb1.xp.chs.sp3.gdr>1.0>" + kA + "\"]", nothing},
      {"[\"wininet.dll\"]", failed},  // no entry at all
      {"[]", failed},
      {"{\"0\": \"wininet.dll\", \"1\": " + entry + "}", failed},
      {"\"wininet.dll\"", failed},
      {"7", failed},
      {"", failed},
      {"[\"wininet.dll\"," + entry, failed},
      {"[\"wininet.dll\"," + entry + "]]", failed},
      {"<html>404</html>", failed},
      {std::string("[\"wininet.dll\",\0", 16) + entry + "]", failed},  // text stops at a NUL
  };
  // Every body is matched against the same system and file name, so the body alone decides each
  // result.
  for (const Row& row : rows) ExpectAnswer(row.body, kXpChsSp3, row.expected);
}

TEST(FileAnswer, BodiesAboveOneMebibyteAreRefusedUnread) {
  const std::string body = Answer({"default.xp.chs.sp3.gdr>1.0>" + kA});
  // Pads with trailing spaces to exactly kMaxAnswerLength bytes; whitespace after the array is
  // valid JSON, so this body still parses and chooses kA, showing the limit is inclusive.
  const std::string atLimit = body + std::string(kMaxAnswerLength - body.size(), ' ');
  ExpectAnswer(atLimit, kXpChsSp3, {0, kA, "1.0", {"1.0"}});
  // One more space makes the same valid content one byte too long, and the whole answer fails.
  ExpectAnswer(atLimit + " ", kXpChsSp3, {kAnswerFailed, "", "", {}});
}

TEST(FileAnswer, Utf8NamesAndEscapes) {
  // The answer is UTF-8: an escaped name and a raw one read alike; a name in another script is another name.
  const std::string entry = ",\"default.xp.chs.sp3.gdr>1.0>" + kA + "\"]";
  FileRecordChoice choice;
  EXPECT_EQ(kAnswerChosen, EvaluateFileAnswer("[\"\\u0077ininet.dll\"" + entry, L"wininet.dll", kXpChsSp3, &choice));
  // E4 B8 AD is the UTF-8 encoding of U+4E2D, the wide name asked for, so the raw bytes match.
  EXPECT_EQ(kAnswerChosen, EvaluateFileAnswer("[\"\xE4\xB8\xAD.dll\"" + entry, L"\u4e2d.dll", kXpChsSp3, &choice));
  // U+4E2E is a different code point, so the name differs and nothing applies, though the entry
  // would fit.
  EXPECT_EQ(kAnswerNothingApplies, EvaluateFileAnswer("[\"\xE4\xB8\xAD.dll\"" + entry, L"\u4e2e.dll", kXpChsSp3, &choice));
  // A lone 0xFF byte is not valid UTF-8, so it does not read as U+00FF; the result is
  // nothing-applies, not a failed answer.
  EXPECT_EQ(kAnswerNothingApplies, EvaluateFileAnswer("[\"\xFF.dll\"" + entry, L"\xFF.dll", kXpChsSp3, &choice));
}

}  // namespace
}  // namespace sysfile
