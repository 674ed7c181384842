// Command line of vendor-server.
#pragma once

#include <boost/asio/ip/tcp.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace tessaro::vendor {

constexpr char kDefaultListen[] = "127.0.0.1:18080";

struct ListenerConfig {
    boost::asio::ip::tcp::endpoint endpoint;
    unsigned roles = 0;
};

struct ServerConfig {
    std::string contentRoot;
    std::string dbPath;
    std::string accessLogPath;             // empty: no access log
    std::vector<ListenerConfig> listeners; // one per distinct address, carrying the roles placed there
    unsigned threads = 0;                  // network threads; 0 = one per processor
    bool stats = false;                    // print report counts and exit
    bool help = false;
};

// Fills `out` from the arguments (without the program name); false with `error` on a bad command line.
bool ParseCommandLine(const std::vector<std::string>& args, ServerConfig& out, std::string& error);

// "IPv4:port" or "[IPv6]:port"; the port may be 0 (any free port).
bool ParseEndpoint(std::string_view text, boost::asio::ip::tcp::endpoint& out);

std::string UsageText();

} // namespace tessaro::vendor
