/*
 * Tests the access log in two ways: FormatLine on its own, and a running server whose log file is
 * read back after each exchange. Each line holds the method, the target as received, the status
 * and the body byte count, separated by tabs. A third test checks that a log file that cannot be
 * opened makes Start fail.
 */
#include "server/access_log.h"
#include "server/config.h"
#include "server/tests/test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace tessaro::vendor {
namespace {

using test::ExchangeRaw;
using test::Get;
using test::WriteFile;

// Reads the whole file as raw bytes, so line endings and non-ASCII bytes are compared exactly.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(AccessLog, OneLinePerRequestWhateverTheTargetHolds)
{
    // Tab, newline, backslash and DEL are written as \xNN so that one request stays on one line.
    // Other bytes, such as the GBK pair and '#', pass through unchanged, and an empty method and
    // target are printed as "-".
    const struct {
        const char* method;
        std::string target;
        unsigned status;
        std::uint64_t bytes;
        std::string line;
    } rows[] = {
        {"GET", "/killer/Tessaro.exe", 200, 10, "GET\t/killer/Tessaro.exe\t200\t10\n"},
        {"GET", "/killerfix.htm?name=a&path=C:\xc4\xe3#x", 200, 7,
         "GET\t/killerfix.htm?name=a&path=C:\xc4\xe3#x\t200\t7\n"}, // GBK and '#' as received
        {"GET", "/a\tb\nc\\d\x7f", 400, 16, "GET\t/a\\x09b\\x0ac\\x5cd\\x7f\t400\t16\n"},
        {"", "", 431, 36, "-\t-\t431\t36\n"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(AccessLog::FormatLine(row.method, row.target, row.status, row.bytes), row.line);
}

TEST(AccessLog, TheServerAppendsEachAnsweredRequest)
{
    test::TempDir dir;
    const std::string content = dir.path() + "/content";
    const std::string log = dir.path() + "/access.log";
    WriteFile(content + "/download/killer/Tessaro.exe", "MZ program");
    WriteFile(content + "/file/wfile/common/crfile/manifest.txt", "TESSARO-MANIFEST 1\n");
    // The file already holds a line before the server starts; the test expects it to stay first.
    WriteFile(log, "an earlier line\n"); // appended to, never truncated
    ServerConfig config;
    std::string error;
    ASSERT_TRUE(ParseCommandLine({"--content", content, "--db", dir.path() + "/reports.db", "--listen",
                                  "127.0.0.1:0", "--threads", "2", "--access-log", log},
                                 config, error))
        << error;
    test::RunningServer server(std::move(config));
    const unsigned short port = server.port();

    std::string expected = "an earlier line\n";
    // Byte counts are body sizes: HEAD logs 0 although the file holds 10 bytes, and error answers
    // count their short bodies (14 for 404, 16 for 400, 23 for 405). The unparsable "GET /a b"
    // logs "-" for both method and target, and the escaped dot segment is logged undecoded.
    const struct {
        std::string request;
        std::string line; // what the log holds as soon as the answer is read
    } rows[] = {
        {"GET /killer/Tessaro.exe HTTP/1.1\r\nConnection: close\r\n\r\n", "GET\t/killer/Tessaro.exe\t200\t10\n"},
        {"HEAD /KILLER/TESSARO.EXE HTTP/1.1\r\nConnection: close\r\n\r\n", "HEAD\t/KILLER/TESSARO.EXE\t200\t0\n"},
        {"GET /wfile/common/crfile/manifest.txt?x=1 HTTP/1.1\r\nConnection: close\r\n\r\n",
         "GET\t/wfile/common/crfile/manifest.txt?x=1\t200\t19\n"},
        {"GET /wfile/common/crfile/manifest.sig HTTP/1.1\r\nConnection: close\r\n\r\n",
         "GET\t/wfile/common/crfile/manifest.sig\t404\t14\n"},
        {"GET /killer.htm?name=t&ver=1.0&vlqa=0 HTTP/1.1\r\nConnection: close\r\n\r\n",
         "GET\t/killer.htm?name=t&ver=1.0&vlqa=0\t200\t7\n"},
        {"GET /wfile/%2e%2e/x HTTP/1.1\r\nConnection: close\r\n\r\n", "GET\t/wfile/%2e%2e/x\t400\t16\n"},
        {"DELETE /killer/Tessaro.exe HTTP/1.1\r\nConnection: close\r\n\r\n",
         "DELETE\t/killer/Tessaro.exe\t405\t23\n"},
        {"GET /a b HTTP/1.1\r\n\r\n", "-\t-\t400\t16\n"},
        {"GET http://127.0.0.1/killer/Tessaro.exe HTTP/1.1\r\nConnection: close\r\n\r\n",
         "GET\thttp://127.0.0.1/killer/Tessaro.exe\t200\t10\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.request);
        // Each row must get exactly one response, and the log is read at once, so its line must
        // already be written by the time the client has the answer.
        ASSERT_EQ(ExchangeRaw(port, row.request).size(), 1u);
        expected += row.line;
        EXPECT_EQ(ReadAll(log), expected);
    }

    // Pipelined requests on one connection: a line for each, in order.
    ASSERT_EQ(ExchangeRaw(port, "GET /killer/Tessaro.exe HTTP/1.1\r\n\r\n"
                                "GET /nothing HTTP/1.1\r\nConnection: close\r\n\r\n")
                  .size(),
              2u);
    // Two pipelined requests on one connection give two lines, in request order.
    expected += "GET\t/killer/Tessaro.exe\t200\t10\nGET\t/nothing\t404\t14\n";
    EXPECT_EQ(ReadAll(log), expected);
}

TEST(AccessLog, AnUnwritableLogStopsTheStart)
{
    test::TempDir dir;
    ServerConfig config;
    std::string error;
    ASSERT_TRUE(ParseCommandLine({"--content", dir.path(), "--db", dir.path() + "/reports.db", "--listen",
                                  "127.0.0.1:0", "--access-log", dir.path() + "/no/such/folder/access.log"},
                                 config, error));
    Server server(std::move(config));
    EXPECT_FALSE(server.Start(error));
    // A failed start must name the option whose file could not be opened.
    EXPECT_THAT(error, ::testing::HasSubstr("--access-log"));
}

} // namespace
} // namespace tessaro::vendor
