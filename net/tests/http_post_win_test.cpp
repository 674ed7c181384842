// The POST against the fault server, which describes what it received.
#include <gtest/gtest.h>

#include <string>

#include "net/http_result_win.h"
#include "net/inet_handle_win.h"
#include "net/tests/test_servers_win.h"

namespace RezIru {
namespace {

using namespace testing_servers;

class HttpPost : public testing::Test {
protected:
  // Connects straight to the fault server with InternetConnectW and hands that handle to the
  // session's connection object. HttpPost is then called on it without going through
  // ConnectAndGet.
  void SetUp() override {
    ASSERT_NE(0, FaultPort()) << "run through tests/http/with-servers";
    session_.Attach(OpenInternetSession());
    ASSERT_TRUE(session_.Handle());
    HINTERNET connection = InternetConnectW(session_.Handle(), FaultHost().c_str(), FaultPort(), nullptr, nullptr,
                                            INTERNET_SERVICE_HTTP, 0, 0);
    ASSERT_TRUE(connection);
    session_.Connection().Attach(connection);
  }
  CInetHttpConnection& Connection() { return session_.Connection(); }

  CInetSession session_;
};

// The server answers with a description of what it got. A given host header is sent as is; a null
// one falls back to the connected host and port. The body with an embedded NUL arrives as all 3
// bytes, so it is sent by size. An empty body still carries content-length=0.
TEST_F(HttpPost, SendsOneContentLengthAndReadsTheAnswer) {
  const std::string port = std::to_string(FaultPort());
  struct Row {
    const wchar_t* hostHeader;
    std::string body;
    std::string answer;
  };
  const Row rows[] = {
      {L"stat.example.com", "name=tessaro&x=1",
       "content-length=16;type=application/x-www-form-urlencoded;host=stat.example.com;body=name=tessaro&x=1"},
      {nullptr, std::string("a\0b", 3),
       "content-length=3;type=application/x-www-form-urlencoded;host=127.0.0.1:" + port + ";body=" +
           std::string("a\0b", 3)},
      {nullptr, "", "content-length=0;type=application/x-www-form-urlencoded;host=127.0.0.1:" + port + ";body="},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.answer);
    // Each row gets a fresh answer string and a zero status, so the values checked after the call
    // come from HttpPost itself.
    std::string answer = "untouched";
    DWORD status = 0;
    EXPECT_EQ(S_OK, Connection().HttpPost(row.hostHeader, 5000, L"/post", L"application/x-www-form-urlencoded",
                                          row.body, &answer, &status));
    EXPECT_EQ(200u, status);
    EXPECT_EQ(row.answer, answer);
  }
}

TEST_F(HttpPost, Failures) {
  struct Row {
    const wchar_t* path;
    bool wantAnswer;
    HRESULT result;
    DWORD status;
  };
  // A non-200 status fails with E_FAIL but is still reported through status. /post-big answers
  // 200, yet fails because the announced answer is too large. In every row the answer string stays
  // "untouched".
  const Row rows[] = {
      {L"/post", false, S_OK, 200},  // no answer wanted: not read
      {L"/post-status/500", true, E_FAIL, 500},
      {L"/post-status/404", false, E_FAIL, 404},
      {L"/post-big", true, E_FAIL, 200},  // announces 1 MiB + 1
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.path, row.path + wcslen(row.path)));
    std::string answer = "untouched";
    DWORD status = 0;
    EXPECT_EQ(row.result, Connection().HttpPost(nullptr, 5000, row.path, L"text/plain", "body",
                                                row.wantAnswer ? &answer : nullptr, &status));
    EXPECT_EQ(row.status, status);
    EXPECT_EQ("untouched", answer);
  }
}

// A connection that was never attached gives E_HANDLE. A null path or content type gives
// E_POINTER. Null answer and status pointers are accepted in these calls.
TEST_F(HttpPost, MissingHandleOrArgument) {
  CInetHttpConnection unconnected;
  EXPECT_EQ(E_HANDLE, unconnected.HttpPost(nullptr, 5000, L"/post", L"text/plain", "x", nullptr, nullptr));
  EXPECT_EQ(E_POINTER, Connection().HttpPost(nullptr, 5000, nullptr, L"text/plain", "x", nullptr, nullptr));
  EXPECT_EQ(E_POINTER, Connection().HttpPost(nullptr, 5000, L"/post", nullptr, "x", nullptr, nullptr));
}

}  // namespace
}  // namespace RezIru
