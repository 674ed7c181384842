// LoadFile and SaveFile on a real file system (run under Wine in a simplified-Chinese prefix, code page 936),
// and the depth limit on a thread with a 1 MiB stack.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "support/json/tests/json_test_text.h"
#include "support/json/tmjson.h"
#include "tests/win/scratch_folder_win.h"

namespace TmJson {
namespace {

using namespace std::string_literals;

// A scratch folder under the temporary folder, removed with its contents at the end.
class JsonFiles : public testing::Test {
 protected:
  // Every path a test uses lies inside the scratch folder, so the fixture stops before any test
  // body runs if GetFileAttributesW cannot find that folder.
  void SetUp() override { ASSERT_NE(GetFileAttributesW(folder_.Folder().c_str()), INVALID_FILE_ATTRIBUTES); }

  std::wstring Path(const wchar_t* name) const { return folder_.Path(name); }

  // CREATE_ALWAYS truncates an existing file, so each table row starts from exactly its own bytes.
  // ASSERT_NE below returns only from this helper, and the calling test keeps running.
  void WriteBytes(const std::wstring& path, const std::string& bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
    // Comparing with written makes a short write show up as a failure instead of a shorter file on
    // disk.
    EXPECT_EQ(bytes.size(), written);
    CloseHandle(file);
  }

  // Returns the text "<missing>" instead of failing, so an absent file shows up as an ordinary
  // mismatch in EXPECT_EQ. The loop reads 4096-byte chunks until ReadFile reports zero bytes at
  // the end of the file.
  std::string ReadBytes(const std::wstring& path) {
    std::string bytes;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "<missing>";
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0) bytes.append(buffer, read);
    CloseHandle(file);
    return bytes;
  }

 private:
  test::ScratchFolder folder_{L"tmjson_test_"};
};

// Used both as parser input and as the expected compact form after loading. Its two characters lie
// above U+00FF, so the writer keeps them unescaped and the encodings differ.
const wchar_t kChineseText[] = L"{\"k\":\"\u4e2d\u6587\"}";

TEST_F(JsonFiles, SaveWritesEachEncodingWithItsMark) {
  Document doc;
  ASSERT_TRUE(doc.Parse(kChineseText));
  struct Row {
    int32_t encoding;
    std::string bytes;
  };
  // Each row is the mark followed by the encoded text. The s suffix makes each literal a
  // std::string, so the UTF-16LE row keeps its embedded NUL bytes instead of ending at the first
  // one.
  const Row rows[] = {
      {kEncodingUtf8, "\xEF\xBB\xBF{\"k\":\"\xE4\xB8\xAD\xE6\x96\x87\"}"s},
      {kEncodingUtf16Le, "\xFF\xFE{\0\"\0k\0\"\0:\0\"\0\x2d\x4e\x87\x65\"\0}\0"s},
      {kEncodingAnsi, "{\"k\":\"\xD6\xD0\xCE\xC4\"}"s},  // code page 936
  };
  // The ANSI row's bytes hold only under code page 936, so the test checks the process code page
  // before saving anything.
  ASSERT_EQ(936u, GetACP()) << "the xp-chs prefix runs with the simplified-Chinese code page";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.encoding);
    // All rows reuse one path, so each SaveFile must replace the previous row's longer or shorter
    // output.
    const std::wstring path = Path(L"saved.json");
    ASSERT_TRUE(doc.SaveFile(path.c_str(), row.encoding, false, 2));
    EXPECT_EQ(row.bytes, ReadBytes(path));
  }
}

TEST_F(JsonFiles, SaveCreatesMissingFoldersAndTruncates) {
  Document doc;
  ASSERT_TRUE(doc.Parse(L"{\"a\":[1,2]}"));
  // Both separator kinds are mixed across three missing folders; CreateMissingFolders treats
  // backslash and slash alike.
  const std::wstring path = Path(L"one\\two/three\\doc.json");
  ASSERT_TRUE(doc.SaveFile(path.c_str(), kEncodingUtf8, true, 2));
  // The pretty layout with step 2 uses CR LF line ends and " : " after names. Inside arrays, a
  // comma is followed by a space before the line break.
  EXPECT_EQ("\xEF\xBB\xBF{\r\n  \"a\" : [\r\n    1, \r\n    2\r\n  ]\r\n}"s, ReadBytes(path));
  Document empty;
  // The second save is shorter and has no mark, so this checks that the earlier content was
  // truncated.
  ASSERT_TRUE(empty.SaveFile(path.c_str(), kEncodingAnsi, false, 2));
  EXPECT_EQ("{}"s, ReadBytes(path));
}

TEST_F(JsonFiles, SaveRefusesAnUnknownEncodingAndKeepsTheFile) {
  Document doc;
  const std::wstring path = Path(L"kept.json");
  WriteBytes(path, "{\"old\":1}");
  // 936 is none of the kEncoding* keys. SaveFile refuses it before CreateMissingFolders and
  // WriteWholeFile run, so the old bytes remain.
  EXPECT_FALSE(doc.SaveFile(path.c_str(), 936, false, 2));
  EXPECT_EQ("{\"old\":1}"s, ReadBytes(path));
}

TEST_F(JsonFiles, LoadConvertsByTheMark) {
  struct Row {
    std::string bytes;
    bool parsed;
    int32_t error;
    const wchar_t* compact;
  };
  // Columns are: the file bytes, LoadFile's result, the error code, and the expected compact tree.
  // Failing rows expect {} because a failed parse leaves an empty root. An empty file is read
  // successfully, so its failure comes from Parse.
  const Row rows[] = {
      {"\xEF\xBB\xBF{\"k\":\"\xE4\xB8\xAD\xE6\x96\x87\"}"s, true, kErrorNone, kChineseText},
      {"\xFF\xFE{\0\"\0k\0\"\0:\0\"\0\x2d\x4e\x87\x65\"\0}\0"s, true, kErrorNone, kChineseText},
      {"{\"k\":\"\xD6\xD0\xCE\xC4\"}"s, true, kErrorNone, kChineseText},  // no mark: code page 936
      {"\xFF\xFE{\0}\0\x20"s, true, kErrorNone, L"{}"},                     // odd length: the last byte is dropped
      {"\xFF\xFE{\0\"\0"s, false, kErrorQuoteExpected, L"{}"},
      {"\xEF\xBB\xBF"s, false, kErrorObjectExpected, L"{}"},  // a mark alone
      {"\xFF\xFE"s, false, kErrorObjectExpected, L"{}"},
      {"\xFF\xFE{"s, false, kErrorObjectExpected, L"{}"},  // one byte: no code unit at all
      {""s, false, kErrorObjectExpected, L"{}"},
  };
  for (const Row& row : rows) {
    // PrintToString escapes the bytes, so a failing row is named readably.
    SCOPED_TRACE(testing::PrintToString(row.bytes));
    const std::wstring path = Path(L"load.json");
    WriteBytes(path, row.bytes);
    Document doc;
    EXPECT_EQ(row.parsed, doc.LoadFile(path.c_str()));
    EXPECT_EQ(row.error, doc.LastError().code);
    EXPECT_EQ(String(row.compact), Compact(doc));
  }
}

TEST_F(JsonFiles, LoadFailsForAMissingFile) {
  Document doc;
  // CreateFileW fails on a missing file and also on a folder opened without
  // FILE_FLAG_BACKUP_SEMANTICS, so both loads return false.
  EXPECT_FALSE(doc.LoadFile(Path(L"absent.json").c_str()));
  EXPECT_FALSE(doc.LoadFile(Path(L"").c_str()));  // a folder
}

TEST_F(JsonFiles, SavedFilesLoadBackToTheSameTree) {
  Document doc;
  // The tree mixes a character above U+00FF, one in Latin-1, slash and newline escapes, nesting,
  // the smallest int32, and an empty object.
  ASSERT_TRUE(doc.Parse(L"{\"s\":\"\u4e2d\u00e9/\\n\",\"a\":[1,{\"b\":[true,null]},-2147483648],\"o\":{}}"));
  // Six saves are made: three encodings, each compact and pretty at step 4. Every reload must
  // compact to the same text as the source tree.
  for (const int32_t encoding : {kEncodingUtf8, kEncodingUtf16Le, kEncodingAnsi}) {
    for (const bool pretty : {false, true}) {
      SCOPED_TRACE(testing::Message() << encoding << (pretty ? " pretty" : " compact"));
      const std::wstring path = Path(L"round.json");
      ASSERT_TRUE(doc.SaveFile(path.c_str(), encoding, pretty, 4));
      Document loaded;
      ASSERT_TRUE(loaded.LoadFile(path.c_str()));
      EXPECT_EQ(Compact(doc), Compact(loaded));
    }
  }
}

// The worker thread fills this, and the test reads it only after the thread has ended. The
// defaults are failing values, so a thread that stops early fails the expectations.
struct DepthOutcome {
  bool deepestParsed = false;
  bool deepestWritten = false;
  int32_t tooDeepError = kErrorNone;
};

// Runs on the 1 MiB thread and does all recursive work there: parsing, writing and destroying a
// tree exactly kMaxDepth deep, then parsing one level deeper.
DWORD WINAPI ParseOnSmallStack(void* result) {
  auto* outcome = static_cast<DepthOutcome*>(result);
  {
    const String text = NestedText(kMaxDepth);
    Document doc;
    outcome->deepestParsed = doc.Parse(text.c_str());
    String compact;
    String pretty;
    // Only the compact output must equal the input text exactly; the pretty write only has to
    // succeed.
    outcome->deepestWritten = doc.Write(compact) && doc.Write(pretty, true) && compact == text;
  }  // the deepest tree is destroyed here, on the same stack
  Document doc;
  const String tooDeep = NestedText(kMaxDepth + 1);
  // The return value is ignored and the error code is what counts. The header documents
  // kErrorNoValue as also covering nesting that is too deep.
  doc.Parse(tooDeep.c_str());
  outcome->tooDeepError = doc.LastError().code;
  return 0;
}

// A 1 MiB stack (the usual default) holds parsing, writing and destroying the deepest tree the limit allows.
TEST(JsonDepth, FitsAOneMebibyteStack) {
  DepthOutcome outcome;
  // 1 << 20 is 1 MiB. STACK_SIZE_PARAM_IS_A_RESERVATION makes this the reserved stack size rather
  // than the initial commit, so the thread really has only that much stack.
  HANDLE thread = CreateThread(nullptr, 1 << 20, ParseOnSmallStack, &outcome, STACK_SIZE_PARAM_IS_A_RESERVATION,
                               nullptr);
  ASSERT_NE(nullptr, thread);
  // The ASSERT ends the test if the thread has not finished within 60000 ms, so outcome is never
  // read while the thread is still writing it.
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 60000));
  // Starts at 1, so a failed GetExitCodeThread cannot pass as a clean exit.
  DWORD exitCode = 1;
  GetExitCodeThread(thread, &exitCode);
  CloseHandle(thread);
  EXPECT_EQ(0u, exitCode);
  EXPECT_TRUE(outcome.deepestParsed);
  EXPECT_TRUE(outcome.deepestWritten);
  EXPECT_EQ(kErrorNoValue, outcome.tooDeepError);
}

}  // namespace
}  // namespace TmJson
