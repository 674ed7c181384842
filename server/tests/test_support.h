// Helpers for the server tests: scratch folders, raw HTTP exchanges on loopback, a server on an ephemeral port.
#pragma once

#include "server/server.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tessaro::vendor::test {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Writes `bytes` to `path`, creating missing folders.
void WriteFile(const std::string& path, const std::string& bytes);

struct HttpReply {
    int status = 0; // 0: no answer could be read
    std::map<std::string, std::string> headers; // names in lower case
    std::string body;
    bool Has(const std::string& name) const { return headers.count(name) != 0; }
    std::string Header(const std::string& name) const;
};

// Sends `raw` to 127.0.0.1:port, reads until the server closes (bounded by a 10 s receive time-out) and
// parses every answer found (several for pipelined requests).
std::vector<HttpReply> ExchangeRaw(unsigned short port, const std::string& raw);

// One GET with "Connection: close"; extra header lines end in "\r\n".
HttpReply Get(unsigned short port, const std::string& target, const std::string& extraHeaders = "");

// A server on 127.0.0.1 with an ephemeral port for all roles, over a content folder and database of the test.
class RunningServer {
public:
    RunningServer(const std::string& contentRoot, const std::string& dbPath);
    explicit RunningServer(ServerConfig config);
    ~RunningServer();
    unsigned short port(size_t listener = 0) const;
    void Stop();

private:
    std::unique_ptr<Server> server_;
};

// All columns of the stored reports, in insertion order, as raw bytes ("<null>" for NULL).
std::vector<std::map<std::string, std::string>> ReadStoredReports(const std::string& dbPath);

std::string Gunzip(const std::string& gzip);

} // namespace tessaro::vendor::test
