/*
 * Provides what the server tests share: a temporary directory removed on destruction, a file
 * writer, a raw-socket HTTP client with a small reply parser, a RunningServer wrapper, a reader
 * for the reports table, and gzip inflation. ExchangeRaw sends the whole request, then reads until
 * the peer closes or a 10-second timeout passes, and only then parses. Replies are therefore
 * available only after the connection ends. RunningServer starts its Server in the constructor and
 * throws std::runtime_error carrying the server's error text when the start fails.
 */
#include "server/tests/test_support.h"

#include "server/sqlite_handle.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace tessaro::vendor::test {
namespace fs = std::filesystem;

TempDir::TempDir()
{
    // mkdtemp replaces the six X characters in place with a unique name and creates that
    // directory.
    std::string pattern = (fs::temp_directory_path() / "vendor-server-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir()
{
    // The error_code overload keeps a failed removal from throwing out of a destructor.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    // Missing parent folders are created first, so fixtures can name deep paths directly.
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Checked after the write, so a failed open and a short write both throw.
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

std::string HttpReply::Header(const std::string& name) const
{
    // The parser lowercases header names, so callers must ask in lowercase. A missing header and
    // an empty one both give "".
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
}

namespace {

std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Parses consecutive answers; a body is as long as its Content-Length (none for 304 and HEAD is not used here).
std::vector<HttpReply> ParseReplies(const std::string& raw)
{
    std::vector<HttpReply> replies;
    size_t at = 0;
    while (at < raw.size()) {
        // Stops at an incomplete head, such as a reply cut off by a timeout.
        size_t headerEnd = raw.find("\r\n\r\n", at);
        if (headerEnd == std::string::npos)
            break;
        HttpReply reply;
        std::string head = raw.substr(at, headerEnd - at);
        size_t lineEnd = head.find("\r\n");
        std::string statusLine = head.substr(0, lineEnd);
        // "HTTP/1.1 200" is 12 characters, the shortest line accepted. The code starts at index 9,
        // after "HTTP/x.y ".
        if (statusLine.size() < 12 || statusLine.compare(0, 5, "HTTP/") != 0)
            break;
        reply.status = std::atoi(statusLine.c_str() + 9);
        // lineEnd points at the CRLF before the current header line and becomes npos after the
        // last one.
        while (lineEnd != std::string::npos) {
            size_t next = head.find("\r\n", lineEnd + 2);
            std::string line = head.substr(lineEnd + 2, next == std::string::npos ? std::string::npos : next - lineEnd - 2);
            size_t colon = line.find(':');
            if (colon != std::string::npos) {
                // Spaces after the colon are dropped, and a repeated header keeps its last value.
                size_t valueAt = line.find_first_not_of(' ', colon + 1);
                reply.headers[Lower(line.substr(0, colon))] = valueAt == std::string::npos ? "" : line.substr(valueAt);
            }
            lineEnd = next;
        }
        at = headerEnd + 4;
        // Without a Content-Length the body is taken as empty. substr clips to what arrived, so a
        // short body does not throw.
        size_t length = reply.Has("content-length") ? std::stoul(reply.Header("content-length")) : 0;
        reply.body = raw.substr(at, length);
        at += length;
        replies.push_back(std::move(reply));
    }
    return replies;
}

} // namespace

std::vector<HttpReply> ExchangeRaw(unsigned short port, const std::string& raw)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return {};
    // Bounds each send and recv on a hung server to 10 seconds instead of blocking the test.
    timeval timeout{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string received;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        size_t sent = 0;
        while (sent < raw.size()) {
            // MSG_NOSIGNAL keeps a peer that closed early from raising SIGPIPE. A send error ends
            // sending, but whatever arrives is still read.
            ssize_t n = ::send(fd, raw.data() + sent, raw.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += static_cast<size_t>(n);
        }
        char buffer[65536];
        for (;;) {
            // Ends when the server closes (0) or on an error or timeout (negative); either way,
            // what arrived so far is parsed.
            ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            received.append(buffer, static_cast<size_t>(n));
        }
    }
    ::close(fd);
    // A failed connect leaves nothing received and so returns an empty list.
    return ParseReplies(received);
}

HttpReply Get(unsigned short port, const std::string& target, const std::string& extraHeaders)
{
    // Connection: close asks the server to end the connection after its one reply, so the read
    // loop can return without waiting for the timeout.
    auto replies = ExchangeRaw(port, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extraHeaders +
                                         "Connection: close\r\n\r\n");
    // A default HttpReply when nothing came back.
    return replies.empty() ? HttpReply{} : replies.front();
}

RunningServer::RunningServer(const std::string& contentRoot, const std::string& dbPath)
{
    ServerConfig config;
    std::string error;
    // Port 0 takes any free loopback port, read back through port().
    if (!ParseCommandLine({"--content", contentRoot, "--db", dbPath, "--listen", "127.0.0.1:0", "--threads", "2"},
                          config, error))
        throw std::runtime_error(error);
    server_ = std::make_unique<Server>(std::move(config));
    if (!server_->Start(error))
        throw std::runtime_error(error);
}

RunningServer::RunningServer(ServerConfig config) : server_(std::make_unique<Server>(std::move(config)))
{
    std::string error;
    if (!server_->Start(error))
        throw std::runtime_error(error);
}

RunningServer::~RunningServer() = default;

unsigned short RunningServer::port(size_t listener) const
{
    // at() throws for an index past the listeners instead of reading beyond them.
    return server_->Listening().at(listener).endpoint.port();
}

void RunningServer::Stop()
{
    server_->Stop();
}

std::vector<std::map<std::string, std::string>> ReadStoredReports(const std::string& dbPath)
{
    std::string error;
    // Opened read-only, so reading back cannot change what was stored.
    SqliteDb db = OpenSqlite(dbPath, SQLITE_OPEN_READONLY, error);
    if (!db)
        throw std::runtime_error(error);
    SqliteStatement select = PrepareSqlite(db.get(), "SELECT * FROM reports ORDER BY id;", error);
    if (!select)
        throw std::runtime_error(error);
    std::vector<std::map<std::string, std::string>> rows;
    while (sqlite3_step(select.get()) == SQLITE_ROW) {
        std::map<std::string, std::string> row;
        for (int i = 0; i < sqlite3_column_count(select.get()); ++i) {
            std::string name = sqlite3_column_name(select.get(), i);
            // NULL columns become "<null>", so they differ from empty text.
            if (sqlite3_column_type(select.get(), i) == SQLITE_NULL) {
                row[name] = "<null>";
                continue;
            }
            // Every other value is read as raw bytes with its length, keeping NULs and non-UTF-8
            // bytes intact; integers come back in text form. A null pointer for an empty value
            // becomes "".
            const void* bytes = sqlite3_column_blob(select.get(), i);
            int length = sqlite3_column_bytes(select.get(), i);
            row[name] = bytes ? std::string(static_cast<const char*>(bytes), static_cast<size_t>(length)) : "";
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string Gunzip(const std::string& gzip)
{
    z_stream stream{};
    // Window bits 15 + 16 make inflate expect a gzip header and trailer rather than a zlib stream.
    if (inflateInit2(&stream, 15 + 16) != Z_OK)
        return "<inflate init failed>";
    std::string out;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gzip.data()));
    stream.avail_in = static_cast<uInt>(gzip.size());
    char buffer[65536];
    int status = Z_OK;
    // Ends at the end of the stream or at any error, including Z_BUF_ERROR when the input runs out
    // early.
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        status = inflate(&stream, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - stream.avail_out);
    }
    inflateEnd(&stream);
    // The result counts as whole only if the stream ended with no bytes after it. Otherwise a
    // marker is returned that never equals a real body.
    return status == Z_STREAM_END && stream.avail_in == 0 ? out : "<not a whole gzip stream>";
}

} // namespace tessaro::vendor::test
