// The GET against the fault server, watched through a sink that records every call.
#include <gtest/gtest.h>

#include <string>

#include "net/http_result_win.h"
#include "net/inet_handle_win.h"
#include "net/tests/test_servers_win.h"
#include "net/zlib_loader_win.h"

namespace RezIru {
namespace {

using namespace testing_servers;

// Keeps the calls in order ("SetSize(48000) Seek(0,0) Write Flush SetEnd", runs of writes as one) and the bytes.
class RecordingSink final : public IInetHttpDownloadFile {
public:
  // Every recorded call returns S_OK, so the sink itself never makes the GET fail. Only the order
  // of calls is checked.
  HRESULT SetSize(int32_t size) override { return Log("SetSize(" + std::to_string(size) + ")"); }
  HRESULT Close() override { return Log("Close"); }
  HRESULT Seek(int32_t offset, int32_t origin) override {
    return Log("Seek(" + std::to_string(offset) + "," + std::to_string(origin) + ")");
  }
  // Keeps the largest count seen and every byte. Consecutive writes are logged once: "Write" is
  // appended only when the log does not already end with it.
  HRESULT Write(const void* data, int32_t count) override {
    if (count > largestWrite) largestWrite = count;
    bytes.append(static_cast<const char*>(data), static_cast<size_t>(count));
    // A log shorter than five characters cannot end in "Write", so the call is logged.
    if (calls.size() < 5 || calls.compare(calls.size() - 5, 5, "Write") != 0) Log("Write");
    return S_OK;
  }
  HRESULT SetEnd() override { return Log("SetEnd"); }
  HRESULT Flush() override { return Log("Flush"); }

  std::string calls;
  std::string bytes;
  int32_t largestWrite = 0;

private:
  HRESULT Log(const std::string& call) {
    // Joins calls with single spaces, producing strings such as "SetSize(0) Seek(0,0) Flush
    // SetEnd".
    calls += (calls.empty() ? "" : " ") + call;
    return S_OK;
  }
};

std::string Inflated(const std::string& gz) {
  InflateEntryPoints zlib;
  std::string out;
  // Loads zlib at run time and inflates within the memory body bound. Any failure returns a marker
  // text, so the comparison with the plain text fails visibly.
  if (FAILED(LoadZlib(&zlib)) || Gunzip(zlib, gz.data(), gz.size(), kMaxMemoryBodyLength, &out) != GunzipStatus::kOk) {
    return "(not a gzip stream)";
  }
  return out;
}

TEST(HttpGet, AnswersFromTheFaultServer) {
  ASSERT_NE(0, FaultPort()) << "run through tests/http/with-servers";
  const std::string plain = PlainText();
  // The order for a complete body: the size from Content-Length, a seek to the start, the writes,
  // then Flush and SetEnd.
  const std::string whole = "SetSize(48000) Seek(0,0) Write Flush SetEnd";
  enum Body { kNothing, kPlain, kFirstHalf, kGzipOfPlain, kEmpty };
  struct Row {
    const wchar_t* path;
    BOOL gzip;
    HRESULT result;
    const char* calls;
    Body body;
  };
  // Asking for gzip and getting plain text returns S_FALSE with the plain body. A gzip answer is
  // passed to the sink still compressed, whether or not gzip was asked for. Status and
  // missing-length failures reach the sink with no call at all.
  const Row rows[] = {
      {L"/plain", FALSE, S_OK, whole.c_str(), kPlain},
      {L"/plain", TRUE, S_FALSE, whole.c_str(), kPlain},
      {L"/gzip-caps", TRUE, S_OK, nullptr, kGzipOfPlain},  // "GZIP" counts as gzip
      {L"/gzip-caps", FALSE, S_OK, nullptr, kGzipOfPlain},
      {L"/gzip-unlabelled", TRUE, S_FALSE, nullptr, kGzipOfPlain},
      {L"/empty", FALSE, S_OK, "SetSize(0) Seek(0,0) Flush SetEnd", kEmpty},
      {L"/status/404", FALSE, static_cast<HRESULT>(0xA0020194), "", kNothing},
      {L"/status/403", TRUE, static_cast<HRESULT>(0xA0020193), "", kNothing},
      {L"/status/500", FALSE, HttpStatusResult(500), "", kNothing},
      {L"/no-length", FALSE, HRESULT_FROM_WIN32(ERROR_HTTP_HEADER_NOT_FOUND), "", kNothing},
      // The body is kept as far as it came and the sink is still ended there, but the GET fails.
      {L"/short", FALSE, kTruncatedBodyResult, whole.c_str(), kFirstHalf},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << std::string(row.path, row.path + wcslen(row.path)) << " gzip " << row.gzip);
    CInetSession session;
    session.Attach(OpenInternetSession());
    ASSERT_TRUE(session.Handle());
    RecordingSink sink;
    EXPECT_EQ(row.result, session.ConnectAndGet(FaultHost().c_str(), FaultPort(), row.path, &sink, row.gzip));
    if (row.calls) {
      EXPECT_EQ(row.calls, sink.calls);
    }
    // No single write may exceed 4096 bytes, whatever the body.
    EXPECT_LE(sink.largestWrite, 4096);
    switch (row.body) {
      case kNothing: break;
      case kEmpty: EXPECT_EQ("", sink.bytes); break;
      case kPlain: EXPECT_TRUE(sink.bytes == plain); break;
      case kFirstHalf: EXPECT_TRUE(sink.bytes == plain.substr(0, plain.size() / 2)); break;
      case kGzipOfPlain:
        EXPECT_TRUE(LooksGzipped(sink.bytes));
        // SetSize receives the compressed length, i.e. the announced size of the gzip answer, not
        // the inflated size.
        EXPECT_EQ("SetSize(" + std::to_string(sink.bytes.size()) + ") Seek(0,0) Write Flush SetEnd", sink.calls);
        EXPECT_TRUE(Inflated(sink.bytes) == plain);
        break;
    }
  }
}

// An unopened session answers E_HANDLE from both ConnectAndGet and its connection's HttpGet. With
// an open session, a null host, path or sink gives E_POINTER. The empty call log shows no case
// reached the sink.
TEST(HttpGet, MissingHandleOrArgument) {
  RecordingSink sink;
  CInetSession unopened;
  EXPECT_EQ(E_HANDLE, unopened.ConnectAndGet(L"127.0.0.1", 80, L"/", &sink, FALSE));
  EXPECT_EQ(E_HANDLE, unopened.Connection().HttpGet(L"/", &sink));

  CInetSession session;
  session.Attach(OpenInternetSession());
  ASSERT_TRUE(session.Handle());
  EXPECT_EQ(E_POINTER, session.ConnectAndGet(nullptr, 80, L"/", &sink, FALSE));
  EXPECT_EQ(E_POINTER, session.ConnectAndGet(L"127.0.0.1", 80, nullptr, &sink, FALSE));
  EXPECT_EQ(E_POINTER, session.ConnectAndGet(FaultHost().c_str(), FaultPort(), L"/plain", nullptr, FALSE));
  EXPECT_EQ("", sink.calls);
}

}  // namespace
}  // namespace RezIru
