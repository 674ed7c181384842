// The one-call downloads against the fault server: what ends up in the file or the byte string.
#include "net/download_win.h"

#include <gtest/gtest.h>

#include <string>

#include "net/http_result_win.h"
#include "net/tests/test_servers_win.h"

namespace RezIru {
namespace {

using namespace testing_servers;

// kNotFound and kForbidden are the results the /status/404 and /status/403 rows expect. kNoLength
// is what an answer without a Content-Length header gives, as the /no-length rows show.
constexpr HRESULT kNotFound = static_cast<HRESULT>(0xA0020194);
constexpr HRESULT kForbidden = static_cast<HRESULT>(0xA0020193);
constexpr HRESULT kNoLength = HRESULT_FROM_WIN32(ERROR_HTTP_HEADER_NOT_FOUND);

// Copies each wide character into a char, keeping only its low byte. That is enough for the ASCII
// paths and URLs used here as trace labels and expected bodies.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

class Download : public testing::Test {
protected:
  // FaultPort is 0 when the test runs without the servers. Asserting here stops with a hint
  // instead of letting every row fail on its request.
  void SetUp() override { ASSERT_NE(0, FaultPort()) << "run through tests/http/with-servers"; }
  ScratchFolder scratch_;
};

// Every row, failures included, must leave a readable file behind: ReadFileBytes is asserted for
// each one. Rows expecting kEmpty require zero bytes there.
TEST_F(Download, ToFile) {
  const std::string plain = PlainText();
  enum Content { kEmpty, kPlain, kFirstHalf, kGzipped };
  struct Row {
    const wchar_t* path;
    HRESULT result;
    Content content;
  };
  const Row rows[] = {
      {L"/plain", S_OK, kPlain},
      {L"/empty", S_OK, kEmpty},
      {L"/gzip-caps", S_OK, kGzipped},  // no gzip asked for, but the body is kept as it came
      {L"/status/404", kNotFound, kEmpty},
      {L"/status/403", kForbidden, kEmpty},
      {L"/no-length", kNoLength, kEmpty},
      // Cut at the bytes received, not left at the announced size; and a failure, so that callers retry.
      {L"/short", kTruncatedBodyResult, kFirstHalf},
      {L"/over-bound", kTruncatedBodyResult, kEmpty},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(Narrow(row.path));
    // All rows reuse one path, so each download must replace what the previous row wrote. For
    // example, /empty right after /plain expects 0 bytes, which fails if the old content survives.
    const std::wstring file = scratch_.Path(L"download.bin");
    EXPECT_EQ(row.result, DownloadUrlToFile(FaultUrl(row.path).c_str(), file.c_str()));
    std::string bytes;
    ASSERT_TRUE(ReadFileBytes(file, &bytes));
    switch (row.content) {
      case kEmpty: EXPECT_EQ(0u, bytes.size()); break;
      case kPlain: EXPECT_TRUE(bytes == plain); break;
      // /short expects exactly the first plain.size() / 2 bytes. With the 48000-byte text that the
      // GET test announces for /plain, that is 24000 bytes.
      case kFirstHalf: EXPECT_TRUE(bytes == plain.substr(0, plain.size() / 2)) << bytes.size() << " bytes"; break;
      case kGzipped: EXPECT_TRUE(LooksGzipped(bytes)); break;
    }
  }
}

// The "missing" subfolder is never created in the scratch folder. Creating the file therefore
// fails, and the Win32 path error comes back as an HRESULT.
TEST_F(Download, ToFileThatCannotBeCreated) {
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND),
            DownloadUrlToFile(FaultUrl(L"/plain").c_str(), scratch_.Path(L"missing\\download.bin").c_str()));
}

// Unlike the file download, a labelled gzip body is inflated here (/gzip-caps yields the plain
// text), and an empty body is an error. The string starts as "untouched" so that every failing row
// proves the output was left alone.
TEST_F(Download, ToMemory) {
  const std::string plain = PlainText();
  enum Body { kUntouched, kPlain, kGzipped, kZeros64MiB };
  struct Row {
    const wchar_t* path;
    HRESULT result;
    Body body;
  };
  const Row rows[] = {
      {L"/plain", S_OK, kPlain},
      {L"/gzip-caps", S_OK, kPlain},
      {L"/gzip-unlabelled", S_OK, kGzipped},  // not labelled gzip: kept as it came
      {L"/gzip-at-bound", S_OK, kZeros64MiB},
      {L"/gzip-bomb", E_FAIL, kUntouched},  // inflates to one byte past the bound
      {L"/gzip-corrupt", E_FAIL, kUntouched},
      {L"/gzip-truncated", E_FAIL, kUntouched},
      {L"/empty", E_INVALIDARG, kUntouched},
      {L"/short", kTruncatedBodyResult, kUntouched},
      {L"/over-bound", E_OUTOFMEMORY, kUntouched},  // refused before anything is allocated or read
      {L"/huge", E_INVALIDARG, kUntouched},  // 2 GiB announced: a negative size in 32 bits
      {L"/status/404", kNotFound, kUntouched},
      {L"/status/403", kForbidden, kUntouched},
      {L"/no-length", kNoLength, kUntouched},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(Narrow(row.path));
    std::string body = "untouched";
    EXPECT_EQ(row.result, DownloadUrlToMemory(FaultUrl(row.path).c_str(), &body));
    switch (row.body) {
      case kUntouched: EXPECT_EQ("untouched", body); break;
      case kPlain: EXPECT_TRUE(body == plain) << body.size() << " bytes"; break;
      case kGzipped: EXPECT_TRUE(LooksGzipped(body)); break;
      // /gzip-at-bound inflates to exactly kMaxMemoryBodyLength zero bytes and is accepted.
      // /gzip-bomb is one byte more and fails. find_first_not_of returning npos means every byte
      // is zero.
      case kZeros64MiB:
        EXPECT_EQ(static_cast<size_t>(kMaxMemoryBodyLength), body.size());
        EXPECT_EQ(std::string::npos, body.find_first_not_of('\0'));
        break;
    }
  }
}

// /headers answers with the request headers it received. A memory download asks for gzip and
// deflate and sends the MSIE user agent. A file download sends no Accept-Encoding at all.
TEST_F(Download, RequestHeaders) {
  std::string memoryHeaders;
  ASSERT_EQ(S_OK, DownloadUrlToMemory(FaultUrl(L"/headers").c_str(), &memoryHeaders));
  EXPECT_NE(std::string::npos, memoryHeaders.find("Accept-Encoding: gzip,deflate\n")) << memoryHeaders;
  EXPECT_NE(std::string::npos, memoryHeaders.find("User-Agent: Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 5.1)\n"))
      << memoryHeaders;

  const std::wstring file = scratch_.Path(L"headers.txt");
  ASSERT_EQ(S_OK, DownloadUrlToFile(FaultUrl(L"/headers").c_str(), file.c_str()));
  std::string fileHeaders;
  ASSERT_TRUE(ReadFileBytes(file, &fileHeaders));
  EXPECT_EQ(std::string::npos, fileHeaders.find("Accept-Encoding")) << fileHeaders;
}

// "/echo-target/" is 13 characters, so longest is 13 + 246 = 259 characters and still fits. Adding
// one 'p' makes 260, and both downloads fail with ERROR_INSUFFICIENT_BUFFER.
TEST_F(Download, UrlParts) {
  // The path buffer holds 259 characters and the terminator; the path includes the query.
  const std::wstring longest = L"/echo-target/" + std::wstring(259 - 13, L'p');
  // A host of 260 'h' characters plus ".example" is refused with the same buffer error by both
  // calls.
  const std::wstring longHost = L"http://" + std::wstring(260, L'h') + L".example/plain";
  struct Row {
    std::wstring url;
    HRESULT result;
    std::string body;  // for S_OK
  };
  // The query string travels as part of the path. A space in the path reaches the server
  // percent-encoded as %20.
  const Row rows[] = {
      {FaultUrl(L"/echo-target?x=1&y=2"), S_OK, "/echo-target?x=1&y=2"},
      {FaultUrl(L"/echo-target/a b"), S_OK, "/echo-target/a%20b"},
      {FaultUrl(longest), S_OK, Narrow(longest)},
      {FaultUrl(longest + L"p"), HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER), ""},
      {longHost, HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER), ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(Narrow(row.url));
    std::string body = "untouched";
    EXPECT_EQ(row.result, DownloadUrlToMemory(row.url.c_str(), &body));
    // On failure the memory string must still read "untouched". The file download is checked only
    // for its result, not for what it wrote.
    EXPECT_EQ(row.result == S_OK ? row.body : "untouched", body);
    const std::wstring file = scratch_.Path(L"url.bin");
    EXPECT_EQ(row.result, DownloadUrlToFile(row.url.c_str(), file.c_str()));
  }
}

}  // namespace
}  // namespace RezIru
