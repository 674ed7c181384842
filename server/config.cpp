/*
 * Turns the command line into a ServerConfig in three passes. It first collects the options, then
 * checks the required ones, then resolves each role in kRoleInfo to its own --ROLE address or else
 * the --listen address. Roles that resolve to the same endpoint are merged into one listener whose
 * `roles` mask ORs them together. ParseEndpoint accepts IPv4:port and [IPv6]:port, and UsageText
 * describes the options.
 */
#include "server/config.h"

#include "server/roles.h"

#include <charconv>
#include <map>
#include <optional>

namespace tessaro::vendor {

bool ParseEndpoint(std::string_view text, boost::asio::ip::tcp::endpoint& out)
{
    size_t colon = text.rfind(':');
    if (colon == std::string_view::npos || colon + 1 == text.size())
        return false;
    std::string_view host = text.substr(0, colon);
    std::string_view portText = text.substr(colon + 1);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    else if (host.find(':') != std::string_view::npos)
        return false; // an IPv6 address needs its brackets
    unsigned port = 0;
    auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
    // Trailing characters and values over 65535 are rejected; port 0 passes. `out` is written only
    // on success.
    if (ec != std::errc() || end != portText.data() + portText.size() || port > 65535)
        return false;
    boost::system::error_code addressError;
    auto address = boost::asio::ip::make_address(std::string(host), addressError);
    if (addressError)
        return false;
    out = boost::asio::ip::tcp::endpoint(address, static_cast<unsigned short>(port));
    return true;
}

std::string UsageText()
{
    return "usage: vendor-server --content DIR --db FILE [--listen ADDR] [--ROLE ADDR]... [--threads N]\n"
           "                     [--access-log FILE]\n"
           "       vendor-server --db FILE --stats\n"
           "\n"
           "  --content DIR   content folder: subfolders download/, file/ and web/\n"
           "  --db FILE       SQLite database of the reports (created if missing)\n"
           "  --listen ADDR   address of every role not placed elsewhere (default " +
           std::string(kDefaultListen) +
           ")\n"
           "  --download ADDR, --file ADDR, --usage ADDR, --plugstat ADDR, --web ADDR\n"
           "                  address of one role; roles on the same address share one listener\n"
           "  --threads N     network threads (default: one per processor)\n"
           "  --access-log FILE  append one line per answered request: method, target, status, body bytes\n"
           "  --stats         print report counts per kind and per repair text, then exit\n"
           "ADDR is IPv4:port or [IPv6]:port.\n";
}

bool ParseCommandLine(const std::vector<std::string>& args, ServerConfig& out, std::string& error)
{
    // Resets `out`, so nothing from an earlier call survives.
    out = ServerConfig{};
    std::string listen = kDefaultListen;
    std::map<Role, std::string> placed;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& option = args[i];
        // Help returns at once, before any other option is checked.
        if (option == "--help" || option == "-h") {
            out.help = true;
            return true;
        }
        if (option == "--stats") {
            out.stats = true;
            continue;
        }
        // Every other option takes a value, so a final option with none fails with this message.
        if (i + 1 >= args.size()) {
            error = option + ": unknown option or missing value";
            return false;
        }
        // The value is consumed even if it starts with "--". A repeated option keeps its last
        // value.
        const std::string& value = args[++i];
        std::optional<Role> role;
        for (const RoleInfo& info : kRoleInfo) {
            if (option == "--" + std::string(info.name))
                role = info.role;
        }
        if (option == "--content")
            out.contentRoot = value;
        else if (option == "--db")
            out.dbPath = value;
        else if (option == "--access-log")
            out.accessLogPath = value;
        else if (option == "--listen")
            listen = value;
        else if (role)
            placed[*role] = value;
        else if (option == "--threads") {
            auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), out.threads);
            // "8x" fails because parsing stops before the end; "0" and "257" fail the range check.
            if (ec != std::errc() || end != value.data() + value.size() || out.threads == 0 || out.threads > 256) {
                error = "--threads: expected a number from 1 to 256";
                return false;
            }
        } else {
            error = option + ": unknown option";
            return false;
        }
    }
    // --db is required even with --stats; --content is required only without it.
    if (out.dbPath.empty()) {
        error = "--db is required";
        return false;
    }
    if (out.stats)
        return true;
    if (out.contentRoot.empty()) {
        error = "--content is required";
        return false;
    }

    for (const RoleInfo& info : kRoleInfo) {
        auto it = placed.find(info.role);
        const std::string& text = it == placed.end() ? listen : it->second;
        boost::asio::ip::tcp::endpoint endpoint;
        if (!ParseEndpoint(text, endpoint)) {
            error = "bad address for " + std::string(info.name) + ": " + text;
            return false;
        }
        bool merged = false;
        for (ListenerConfig& listener : out.listeners) {
            if (listener.endpoint == endpoint) {
                listener.roles |= info.role;
                merged = true;
            }
        }
        if (!merged)
            out.listeners.push_back({endpoint, static_cast<unsigned>(info.role)});
    }
    return true;
}

} // namespace tessaro::vendor
