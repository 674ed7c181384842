/*
 * Serves a fixture tree of downloads, data files and web pages from a running server and checks
 * static-file behaviour over raw HTTP. The checks are: lookup without regard to case, refusal of
 * traversal and malformed requests, gzip negotiation, pipelined keep-alive, HEAD and
 * If-Modified-Since. The StaticFiles fixture writes every file before it starts the server, and
 * tests reach the server only through ExchangeRaw and Get. The file "secret" lies outside the
 * content root, so a reply containing its text would mean a request escaped that root.
 */
#include "server/http_date.h"
#include "server/tests/test_support.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tessaro::vendor {
namespace {

using test::ExchangeRaw;
using test::Get;
using test::HttpReply;
using test::WriteFile;
using ::testing::HasSubstr;
using ::testing::Not;

// 201 strings, one of them repeated 200 times, so the result compresses well and a gzip reply can
// be checked to be smaller.
std::string Json()
{
    std::string json = "[";
    for (int i = 0; i < 200; ++i)
        json += "\"5.1.2600.5512>6.0.2900.2180>0123456789abcdef0123456789abcdef\",";
    return json + "\"end\"]";
}

// Bytes that do not compress, longer than one read chunk of the server.
std::string Noise(size_t length)
{
    std::string noise(length, '\0');
    // A fixed seed, so every run writes the same bytes; each char keeps bits 16 to 23 of the
    // state.
    unsigned state = 12345;
    for (char& c : noise) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 16);
    }
    return noise;
}

class StaticFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        WriteFile(dir_.path() + "/secret", "TOPSECRET");
        WriteFile(content_ + "/download/killer/Tessaro.exe", "MZ program");
        WriteFile(content_ + "/download/partner/vlqainst_osok.exe", "MZ installer");
        WriteFile(content_ + "/file/wfile/sys3_info/iexplore.exe.json", json_);
        // Per the rows below, a name listed in .forbidden is answered 403 even though no such file
        // exists, and .forbidden itself is answered 404.
        WriteFile(content_ + "/file/wfile/sys3_info/.forbidden", "blocked.exe.json\n");
        WriteFile(content_ + "/file/wfile/common/cf.xml", "<cf/>");
        WriteFile(content_ + "/file/wfile/common/crfile/pluginlib.dat", noise_);
        WriteFile(content_ + "/web/zt/ztmfsd.html", "<html>product</html>");
        WriteFile(content_ + "/web/forum-3-1.html", "<html>forum</html>");
        // Started last, once every file is in place.
        server_ = std::make_unique<test::RunningServer>(content_, dir_.path() + "/reports.db");
    }

    unsigned short port() const { return server_->port(); }

    test::TempDir dir_;
    // Members initialise in declaration order, so dir_ exists before content_ takes its path, and
    // json_ and noise_ are built before SetUp runs.
    std::string content_ = dir_.path() + "/content";
    std::string json_ = Json();
    // 300 × 1024 = 307200 bytes.
    std::string noise_ = Noise(300 * 1024);
    // Declared last, so it is destroyed first: the server is gone before dir_ removes the tree.
    std::unique_ptr<test::RunningServer> server_;
};

TEST_F(StaticFiles, ServesTheClientsPathsWithoutRegardToCase)
{
    const struct {
        const char* target;
        int status;
        std::string body;
    } rows[] = {
        {"/killer/Tessaro.exe", 200, "MZ program"},
        {"/KILLER/TESSARO.EXE", 200, "MZ program"},
        {"/partner/vlqainst_osok.exe", 200, "MZ installer"},
        {"/wfile/sys3_info/iexplore.exe.json", 200, json_},
        {"/wfile/sys3_info/IEXPLORE.EXE.json", 200, json_},
        {"/wfile/common//cf.xml", 200, "<cf/>"}, // the client's path for a version without list folder
        {"/wfile/common/crfile/pluginlib.dat", 200, noise_},
        {"/zt/ztmfsd.html?fr=vlkill", 200, "<html>product</html>"},
        {"/zt/ztmfsd.html?fr=Tessaro", 200, "<html>product</html>"},
        {"/forum-3-1.html", 200, "<html>forum</html>"},
        {"/wfile/sys3_info/notepad.exe.json", 404, "404 Not Found\n"},
        {"/wfile/sys3_info/blocked.exe.json", 403, "403 Forbidden\n"},
        {"/wfile/sys3_info/.forbidden", 404, "404 Not Found\n"},
    };
    // Every reply, error pages included, must carry a Content-Length equal to its body and no
    // Transfer-Encoding.
    for (const auto& row : rows) {
        HttpReply reply = Get(port(), row.target);
        EXPECT_EQ(reply.status, row.status) << row.target;
        EXPECT_TRUE(reply.body == row.body) << row.target;
        EXPECT_EQ(reply.Header("content-length"), std::to_string(row.body.size())) << row.target;
        EXPECT_FALSE(reply.Has("transfer-encoding")) << row.target;
    }
}

TEST_F(StaticFiles, TraversalAndMalformedRequestsGet4xxAndTheServerGoesOn)
{
    // The secret's filesystem path. Sent as a target, with or without an extra leading '/', it is
    // looked up under the content root and so gets 404 rather than the file.
    const std::string absolute = dir_.path() + "/secret";
    // "Connection: close" throughout: a row that fails by answering keeps no connection open.
    const struct {
        std::string request; // complete raw request
        int status;
    } rows[] = {
        {"GET /../secret HTTP/1.1\r\nConnection: close\r\n\r\n", 400},
        {"GET /%2e%2e/secret HTTP/1.1\r\nConnection: close\r\n\r\n", 400},
        {"GET /wfile/%2E%2E/%2E%2E/%2E%2E/secret HTTP/1.1\r\nConnection: close\r\n\r\n", 400},
        {"GET /wfile/..%2f..%2f..%2fsecret HTTP/1.1\r\nConnection: close\r\n\r\n", 400},
        {"GET /wfile\\..\\..\\..\\secret HTTP/1.1\r\nConnection: close\r\n\r\n", 400},
        {"GET /wfile/%5c..%5c..%5c..%5csecret HTTP/1.1\r\nConnection: close\r\n\r\n", 400},
        {"GET /wfile/sys3_info/iexplore.exe.json%00 HTTP/1.1\r\nConnection: close\r\n\r\n", 400},
        {std::string("GET /wfile/sys3_info/iexplore.exe.json") + '\0' + " HTTP/1.1\r\nConnection: close\r\n\r\n", 400},
        {"GET http://127.0.0.1/../secret HTTP/1.1\r\nConnection: close\r\n\r\n", 400},
        {"GET C:\\secret HTTP/1.1\r\nConnection: close\r\n\r\n", 400},
        {"GET " + absolute + " HTTP/1.1\r\nConnection: close\r\n\r\n", 404},
        {"GET /" + absolute + " HTTP/1.1\r\nConnection: close\r\n\r\n", 404},
        {"GET /a b HTTP/1.1\r\nConnection: close\r\n\r\n", 400},
        {"GET /bad%zz HTTP/1.1\r\nConnection: close\r\n\r\n", 400},
        {"HELLO\r\n\r\n", 400},
        {"GET / HTTP/1.1\r\nno colon here\r\n\r\n", 400},
        {"GET / HTTP/1.1\r\nX-Long: " + std::string(9000, 'a') + "\r\n\r\n", 431},
        {"GET /" + std::string(9000, 'a') + " HTTP/1.1\r\nConnection: close\r\n\r\n", 431},
        {"POST /killer.htm HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello", 413},
        {"POST /killer.htm HTTP/1.1\r\nContent-Length: 0\r\nConnection: close\r\n\r\n", 405},
        {"DELETE /killer/Tessaro.exe HTTP/1.1\r\nConnection: close\r\n\r\n", 405},
        {"GET /killer/Tessaro.exe HTTP/2.0\r\n\r\n", 400}, // the parser takes HTTP/1.0 and 1.1 only
    };
    // After each bad request, a normal download must still succeed, showing the server goes on
    // answering.
    for (const auto& row : rows) {
        auto replies = ExchangeRaw(port(), row.request);
        // Exactly one reply per raw request, whatever its status.
        ASSERT_EQ(replies.size(), 1u) << row.request.substr(0, 60);
        EXPECT_EQ(replies[0].status, row.status) << row.request.substr(0, 60);
        EXPECT_THAT(replies[0].body, Not(HasSubstr("TOPSECRET")));
        EXPECT_EQ(Get(port(), "/killer/Tessaro.exe").status, 200) << "after " << row.request.substr(0, 60);
    }
}

TEST_F(StaticFiles, GzipOnlyWhenAskedAndAlwaysWithItsContentLength)
{
    // Per the rows, gzip is chosen when the header names gzip, x-gzip or '*' in any letter case
    // with a non-zero q. It is never chosen for q=0, or when only other codings are listed.
    const struct {
        const char* acceptEncoding;
        bool gzip;
    } rows[] = {
        {"gzip,deflate", true}, // what the client's memory download sends
        {"gzip", true},
        {"GZIP", true},
        {"x-gzip", true},
        {"deflate, gzip;q=0.5", true},
        {"*", true},
        {"deflate", false},
        {"br", false},
        {"gzip;q=0", false},
        {"*;q=0", false},
        {"identity", false},
    };
    for (const auto& row : rows) {
        HttpReply reply = Get(port(), "/wfile/sys3_info/iexplore.exe.json",
                              std::string("Accept-Encoding: ") + row.acceptEncoding + "\r\n");
        ASSERT_EQ(reply.status, 200) << row.acceptEncoding;
        EXPECT_FALSE(reply.Has("transfer-encoding")) << row.acceptEncoding;
        EXPECT_EQ(reply.Header("content-length"), std::to_string(reply.body.size())) << row.acceptEncoding;
        // A gzip body must be smaller than the JSON and inflate back to it exactly; its
        // Content-Length counts the compressed bytes.
        if (row.gzip) {
            EXPECT_EQ(reply.Header("content-encoding"), "gzip") << row.acceptEncoding;
            EXPECT_LT(reply.body.size(), json_.size());
            EXPECT_TRUE(test::Gunzip(reply.body) == json_) << row.acceptEncoding;
        } else {
            EXPECT_FALSE(reply.Has("content-encoding")) << row.acceptEncoding;
            EXPECT_TRUE(reply.body == json_) << row.acceptEncoding;
        }
    }
    // Without the header at all: plain.
    EXPECT_FALSE(Get(port(), "/wfile/sys3_info/iexplore.exe.json").Has("content-encoding"));

    // A file that does not compress goes out as it is, whole, even when gzip is allowed.
    HttpReply noise = Get(port(), "/wfile/common/crfile/pluginlib.dat", "Accept-Encoding: gzip,deflate\r\n");
    // Noise does not shrink under gzip, so it is sent plain with its full 307200-byte length.
    EXPECT_FALSE(noise.Has("content-encoding"));
    EXPECT_EQ(noise.Header("content-length"), std::to_string(noise_.size()));
    EXPECT_TRUE(noise.body == noise_);
}

TEST_F(StaticFiles, KeepAliveAnswersPipelinedRequestsInOrder)
{
    // Three requests go out in one write, and only the last asks to close. The replies must come
    // back in request order, with the 404 between the two 200s.
    auto replies = ExchangeRaw(port(), "GET /killer/Tessaro.exe HTTP/1.1\r\nHost: a\r\n\r\n"
                                       "GET /missing HTTP/1.1\r\nHost: a\r\n\r\n"
                                       "GET /wfile/sys3_info/iexplore.exe.json HTTP/1.1\r\nHost: a\r\n"
                                       "Accept-Encoding: gzip,deflate\r\nConnection: close\r\n\r\n");
    ASSERT_EQ(replies.size(), 3u);
    EXPECT_EQ(replies[0].status, 200);
    EXPECT_EQ(replies[0].body, "MZ program");
    EXPECT_EQ(replies[1].status, 404);
    EXPECT_EQ(replies[2].status, 200);
    EXPECT_TRUE(test::Gunzip(replies[2].body) == json_);
}

// Sets the file's modification time to `secondsFromNow` away from now and returns it.
std::time_t SetModified(const std::string& path, std::time_t secondsFromNow)
{
    const std::time_t when = std::time(nullptr) + secondsFromNow;
    // UTIME_OMIT leaves the access time alone; only the modification time is set, in whole
    // seconds.
    const timespec times[2] = {{0, UTIME_OMIT}, {when, 0}};
    // A failure is reported, but the test goes on.
    EXPECT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    return when;
}

TEST_F(StaticFiles, HeadAndConditionalGetSendNoBody)
{
    // Dated 100 seconds back, so the file is older than the current second and gets a
    // Last-Modified date.
    SetModified(content_ + "/download/killer/Tessaro.exe", -100);
    auto head = ExchangeRaw(port(), "HEAD /killer/Tessaro.exe HTTP/1.1\r\nConnection: close\r\n\r\n");
    ASSERT_EQ(head.size(), 1u);
    EXPECT_EQ(head[0].status, 200);
    // HEAD gives the length of "MZ program", 10 bytes, without sending them.
    EXPECT_EQ(head[0].Header("content-length"), "10");
    EXPECT_EQ(head[0].body, "");

    HttpReply full = Get(port(), "/killer/Tessaro.exe");
    ASSERT_FALSE(full.Header("last-modified").empty());
    // Sending back the exact date the server gave says nothing changed since, so the answer is 304
    // with no body.
    HttpReply unchanged = Get(port(), "/killer/Tessaro.exe", "If-Modified-Since: " + full.Header("last-modified") + "\r\n");
    EXPECT_EQ(unchanged.status, 304);
    EXPECT_EQ(unchanged.body, "");
    // A date long before the file's time means it changed since then, so the full body comes back.
    HttpReply older = Get(port(), "/killer/Tessaro.exe", "If-Modified-Since: Sat, 01 Jan 2000 00:00:00 GMT\r\n");
    EXPECT_EQ(older.status, 200);
    EXPECT_EQ(older.body, "MZ program");
}

TEST_F(StaticFiles, AFileOfTheCurrentSecondCarriesNoDateToRevalidate)
{
    // A manifest rewritten twice within one second keeps its Last-Modified: a cache holding the first version
    // with that date would be told "not modified" about the second one for good. A file not older than the
    // current second (here: dated ahead, so the clock cannot tick past it during the test) gets no date, and a
    // date sent for it never earns a 304.
    const std::string manifest = content_ + "/file/wfile/common/crfile/manifest.txt";
    WriteFile(manifest, "serial 2");
    // 100 seconds ahead, so the clock cannot pass the file's time during the test.
    const std::time_t ahead = SetModified(manifest, 100);
    HttpReply fresh = Get(port(), "/wfile/common/crfile/manifest.txt");
    EXPECT_EQ(fresh.status, 200);
    EXPECT_FALSE(fresh.Has("last-modified"));
    // Even the file's own exact date earns a 200 with the body.
    HttpReply asked = Get(port(), "/wfile/common/crfile/manifest.txt",
                          "If-Modified-Since: " + FormatHttpDate(ahead) + "\r\n");
    EXPECT_EQ(asked.status, 200);
    EXPECT_EQ(asked.body, "serial 2");

    // Once the file is 100 seconds old, it gets a Last-Modified equal to its modification time,
    // formatted the same way.
    const std::time_t past = SetModified(manifest, -100);
    HttpReply settled = Get(port(), "/wfile/common/crfile/manifest.txt");
    EXPECT_EQ(settled.Header("last-modified"), FormatHttpDate(past));
}

} // namespace
} // namespace tessaro::vendor
