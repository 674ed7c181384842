/*
 * Tests ParseCommandLine: which listener carries which roles, which command lines are refused, and
 * that --stats needs only the database. Describe flattens the listeners into "address:port=roles;"
 * text, so each case is a single string comparison.
 */
#include "server/config.h"
#include "server/roles.h"

#include <gtest/gtest.h>

namespace tessaro::vendor {
namespace {

std::string Describe(const ServerConfig& config)
{
    std::string text;
    for (const ListenerConfig& listener : config.listeners) {
        // address().to_string() prints IPv6 without brackets, so "[::1]:80" on the command line
        // appears as "::1:80".
        text += listener.endpoint.address().to_string() + ":" + std::to_string(listener.endpoint.port()) + "=" +
                DescribeRoles(listener.roles) + ";";
    }
    return text;
}

TEST(Config, PlacesRolesOnListenersByAddress)
{
    const struct {
        std::vector<std::string> args;
        const char* listeners;
    } rows[] = {
        {{}, "127.0.0.1:18080=download, file, usage, plugstat, web;"},
        {{"--listen", "127.0.0.1:0"}, "127.0.0.1:0=download, file, usage, plugstat, web;"},
        {{"--usage", "127.0.0.1:9001", "--plugstat", "127.0.0.1:9001"},
         "127.0.0.1:18080=download, file, web;127.0.0.1:9001=usage, plugstat;"},
        {{"--web", "[::1]:80", "--download", "0.0.0.0:80", "--file", "0.0.0.0:80", "--listen", "0.0.0.0:8080"},
         "0.0.0.0:80=download, file;0.0.0.0:8080=usage, plugstat;::1:80=web;"},
    };
    for (const auto& row : rows) {
        // Every row gets a content folder and a database, so that only the listener options vary.
        std::vector<std::string> args = {"--content", "/srv/content", "--db", "/srv/reports.db"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        ServerConfig config;
        std::string error;
        ASSERT_TRUE(ParseCommandLine(args, config, error)) << error;
        EXPECT_EQ(Describe(config), row.listeners);
        EXPECT_EQ(config.contentRoot, "/srv/content");
        EXPECT_EQ(config.dbPath, "/srv/reports.db");
    }
}

TEST(Config, RefusesBadCommandLines)
{
    // Each row lacks or spoils exactly one thing, and parsing must fail with a non-empty error.
    const std::vector<std::string> rows[] = {
        {"--content", "c"},                                          // no database
        {"--db", "r.db"},                                            // no content folder to serve
        {"--content", "c", "--db", "r.db", "--listen", "localhost:80"}, // names are not resolved
        {"--content", "c", "--db", "r.db", "--listen", "127.0.0.1:65536"},
        {"--content", "c", "--db", "r.db", "--listen", "127.0.0.1"},
        {"--content", "c", "--db", "r.db", "--usage", "::1:80"},    // IPv6 needs brackets
        {"--content", "c", "--db", "r.db", "--threads", "0"},
        {"--content", "c", "--db", "r.db", "--bogus", "1"},
        {"--content", "c", "--db"},
    };
    for (const auto& args : rows) {
        ServerConfig config;
        std::string error;
        // args.back() names the failing row in the test output.
        EXPECT_FALSE(ParseCommandLine(args, config, error)) << args.back();
        EXPECT_FALSE(error.empty());
    }
}

TEST(Config, StatsNeedsOnlyTheDatabase)
{
    ServerConfig config;
    std::string error;
    ASSERT_TRUE(ParseCommandLine({"--db", "r.db", "--stats"}, config, error)) << error;
    EXPECT_TRUE(config.stats);
}

} // namespace
} // namespace tessaro::vendor
