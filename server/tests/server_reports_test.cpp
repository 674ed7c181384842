/*
 * Runs a real server on a free loopback port over a temporary directory. Through its SQLite
 * reports table, it checks what each report request leaves stored: the target byte for byte, its
 * kind and fields, the client address and the receive time. SendReport opens one connection per
 * request and returns the first reply's status, or 0 when nothing was parsed. Each RunningServer
 * lives in its own block, so the server is gone before the database is read back or reopened.
 * Further tests cover concurrent clients, a restart on the same database, counting while a server
 * runs, and listeners limited to given roles.
 */
#include "server/report_stats.h"
#include "server/roles.h"
#include "server/tests/test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace tessaro::vendor {
namespace {

using test::ExchangeRaw;
using test::ReadStoredReports;
using test::RunningServer;
using test::TempDir;
using ::testing::Contains;
using ::testing::Pair;

// As the client's WinINet sends a report: the target unescaped but for "%20", "Connection: Close".
int SendReport(unsigned short port, const std::string& target, const std::string& method = "GET")
{
    // The target goes out exactly as given, unescaped, so raw GBK bytes, '#' and '%' reach the
    // server unchanged.
    auto replies = ExchangeRaw(port, method + " " + target +
                                         " HTTP/1.1\r\nConnection: Close\r\nHost: 127.0.0.1\r\nCache-Control: no-cache\r\n\r\n");
    // 0 means the connect failed or no reply parsed, which never equals an expected status.
    return replies.empty() ? 0 : replies.front().status;
}

std::int64_t NowMs()
{
    using namespace std::chrono;
    // Wall-clock milliseconds since the epoch, the scale of the stored received_ms, used to
    // bracket each row's receive time.
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

const std::string kGbkSystem = "\xCF\xB5\xCD\xB3"; // "系统" in code page 936

TEST(Reports, StoredExactlyAsReceived)
{
    TempDir dir;
    const std::string db = dir.path() + "/reports.db";
    // Rows are sent in order and ReadStoredReports sorts by id, so stored[i] is expected to match
    // rows[i].
    const struct {
        std::string target;
        const char* kind;
        std::string name;
        std::string path; // "<null>" when the report has none
    } rows[] = {
        {"/killer.htm?name=Tessaro&ver=1.0&vlqa=0", "start", "Tessaro", "<null>"},
        {"/killerfix.htm?name=Tessaro&path=DisableRegistryTools", "repair", "Tessaro", "DisableRegistryTools"},
        {"/killerfix.htm?name=Tessaro&path=KB002:C:/WINDOWS/system32/" + kGbkSystem + ".dll", "repair", "Tessaro",
         "KB002:C:/WINDOWS/system32/" + kGbkSystem + ".dll"},
        {"/killerfix.htm?name=Tessaro&path=SysFix001:C:/Program%20Files/a?b/c.dll", "repair", "Tessaro",
         "SysFix001:C:/Program%20Files/a?b/c.dll"},
        {"/killerfix.htm?name=Tessaro&path=GameFix:x#1&y=2+3%.dll", "repair", "Tessaro", "GameFix:x#1&y=2+3%.dll"},
        {"/killerfix.htm?name=Tessaro&path=GameFix:a%00b", "repair", "Tessaro", "GameFix:a%00b"},
        {"/KillerFix.HTM?name=Tessaro&path=CShowIEIcon", "repair", "Tessaro", "CShowIEIcon"},
        {"/safe/vplugscan.htm?id=17&pid=7246548831CDEECB&ver=2010-8-30&from=tessaro", "plugin-scan", "<null>", "<null>"},
        {"/safe/vplugkill.htm?id=17&pid=7246548831CDEECB&ver=2010-8-30&from=tessaro", "plugin-kill", "<null>", "<null>"},
    };
    // Taken before the server starts and again after it stops, so every stored receive time must
    // fall between the two.
    std::int64_t before = NowMs();
    {
        RunningServer server(dir.path(), db);
        for (const auto& row : rows)
            EXPECT_EQ(SendReport(server.port(), row.target), 200) << row.target;
        // Not reports: nothing stored for these.
        EXPECT_EQ(SendReport(server.port(), "/killer.htm?name=Tessaro", "HEAD"), 405);
        // The %00 makes the target itself invalid, so it is refused as a bad request and nothing
        // is recorded.
        EXPECT_EQ(SendReport(server.port(), "/killer.htm%00?name=Tessaro"), 400);
        EXPECT_EQ(SendReport(server.port(), "/safe/vplugother.htm?id=1"), 404);
    }
    std::int64_t after = NowMs();

    auto stored = ReadStoredReports(db);
    // Exactly the nine report rows: the three refused requests added nothing.
    ASSERT_EQ(stored.size(), std::size(rows));
    for (size_t i = 0; i < stored.size(); ++i) {
        auto& row = stored[i];
        EXPECT_TRUE(row["target"] == rows[i].target) << rows[i].target;
        EXPECT_EQ(row["kind"], rows[i].kind) << rows[i].target;
        EXPECT_EQ(row["name"], rows[i].name) << rows[i].target;
        EXPECT_TRUE(row["path"] == rows[i].path) << rows[i].target;
        EXPECT_EQ(row["client"], "127.0.0.1");
        // received_ms comes back as text and is parsed here; stoll throws if it is not a number.
        std::int64_t received = std::stoll(row["received_ms"]);
        EXPECT_GE(received, before);
        EXPECT_LE(received, after);
    }
    // Field columns are checked on two rows. Index 0 is the start report; index 7 is the plugin
    // scan, whose id, pid, ver and from land in plugin_id, pid, ver and source.
    EXPECT_EQ(stored[0]["vlqa"], "0");
    EXPECT_EQ(stored[7]["plugin_id"], "17");
    EXPECT_EQ(stored[7]["pid"], "7246548831CDEECB");
    EXPECT_EQ(stored[7]["ver"], "2010-8-30");
    EXPECT_EQ(stored[7]["source"], "tessaro");
}

// Some WinINet versions (Wine 10's among them) send the request target in absolute form; what is stored is the
// same path and query as for the origin form, so the statistics do not depend on the client's HTTP stack.
TEST(Reports, AbsoluteFormStoredAsItsPathAndQuery)
{
    TempDir dir;
    const std::string db = dir.path() + "/reports.db";
    // The trailing "?x" belongs to the repair text and must survive in the stored path.
    const std::string repair = "/killerfix.htm?name=Tessaro&path=KB002:C:/WINDOWS/" + kGbkSystem + ".dll?x";
    const std::string scan = "/safe/vplugscan.htm?id=17&pid=7246548831CDEECB&ver=2010-8-30&from=tessaro";
    {
        RunningServer server(dir.path(), db);
        EXPECT_EQ(SendReport(server.port(), "http://127.0.0.1:18080" + repair), 200);
        EXPECT_EQ(SendReport(server.port(), "HTTP://stat.example.invalid" + scan), 200);
        // No '/' comes before the '?', so the target has no path; it is refused and nothing is
        // stored.
        EXPECT_EQ(SendReport(server.port(), "http://127.0.0.1?/killer.htm?name=Tessaro"), 400) << "no path";
    }
    auto stored = ReadStoredReports(db);
    ASSERT_EQ(stored.size(), 2u);
    // What is stored is the origin-form path and query, without the scheme or host that was sent.
    EXPECT_TRUE(stored[0]["target"] == repair);
    EXPECT_EQ(stored[0]["kind"], "repair");
    EXPECT_TRUE(stored[0]["path"] == "KB002:C:/WINDOWS/" + kGbkSystem + ".dll?x");
    EXPECT_TRUE(stored[1]["target"] == scan);
    EXPECT_EQ(stored[1]["kind"], "plugin-scan");
    EXPECT_EQ(stored[1]["plugin_id"], "17");
}

TEST(Reports, EveryAcknowledgedReportSurvivesARestartAndIsCounted)
{
    TempDir dir;
    const std::string db = dir.path() + "/reports.db";
    // 8 clients × 10 reports = 80 repairs. Because i alternates, each of the two texts is sent 40
    // times.
    constexpr int kClients = 8, kPerClient = 10;
    {
        RunningServer server(dir.path(), db);
        // A second server on the same database would meet a busy database: it must not start at all.
        EXPECT_THROW(RunningServer(dir.path(), db), std::runtime_error);

        std::vector<std::thread> clients;
        std::vector<int> acknowledged(kClients, 0);
        for (int c = 0; c < kClients; ++c) {
            // Each thread writes only its own acknowledged slot, so no lock is needed, and the
            // joins order the reads after the writes.
            clients.emplace_back([&, c] {
                for (int i = 0; i < kPerClient; ++i) {
                    // Odd i sends DisableCMD and even i the GBK path, so each client sends 5 of
                    // each.
                    std::string text = i % 2 ? "DisableCMD" : "KB002:C:/WINDOWS/" + kGbkSystem + ".dll";
                    if (SendReport(server.port(), "/killerfix.htm?name=Tessaro&path=" + text) == 200)
                        ++acknowledged[c];
                }
            });
        }
        for (auto& client : clients)
            client.join();
        for (int count : acknowledged)
            EXPECT_EQ(count, kPerClient);
    }
    {
        // A new server on the same file after the first has stopped; the counts below show the 80
        // acknowledged rows survived.
        RunningServer server(dir.path(), db);
        EXPECT_EQ(SendReport(server.port(), "/killer.htm?name=Tessaro&ver=1.0&vlqa=1"), 200);
        EXPECT_EQ(SendReport(server.port(), "/killerfix.htm?name=Tessaro&path=Disable%43MD"), 200);
        // Counting while the server runs reads what is committed.
        ReportCounts counts;
        std::string error;
        ASSERT_TRUE(ReadReportCounts(db, counts, error)) << error;
        // 80 concurrent repairs plus the one sent here make 81.
        EXPECT_THAT(counts.byKind, Contains(Pair("repair", kClients * kPerClient + 1)));
        EXPECT_THAT(counts.byKind, Contains(Pair("start", 1)));
        // "%43" is 'C': one text, whatever its spelling on the wire.
        EXPECT_THAT(counts.byRepairText, Contains(Pair("DisableCMD", kClients * kPerClient / 2 + 1)));
        // Repair texts are counted under their decoded form, so the raw GBK bytes sent appear here
        // as readable characters.
        EXPECT_THAT(counts.byRepairText, Contains(Pair("KB002:C:/WINDOWS/系统.dll", kClients * kPerClient / 2)));
    }
    // 80, plus the start and repair reports sent after the restart, gives 82 rows.
    EXPECT_EQ(ReadStoredReports(db).size(), static_cast<size_t>(kClients * kPerClient + 2));
}

TEST(Roles, EachAddressServesOnlyItsRoles)
{
    TempDir dir;
    test::WriteFile(dir.path() + "/content/download/killer/Tessaro.exe", "MZ");
    ServerConfig config;
    config.contentRoot = dir.path() + "/content";
    config.dbPath = dir.path() + "/reports.db";
    config.threads = 1;
    boost::asio::ip::tcp::endpoint loopback(boost::asio::ip::make_address("127.0.0.1"), 0);
    // Both listeners bind loopback port 0, so each gets its own free port. The first takes the
    // file-serving roles, the second the report roles.
    config.listeners = {{loopback, kRoleDownload | kRoleFile | kRoleWeb}, {loopback, kRoleUsage | kRolePlugStat}};
    {
        RunningServer server(config);
        // The test takes listener 0 and listener 1 to be the first and second configured above.
        const unsigned short files = server.port(0), reports = server.port(1);
        ASSERT_NE(files, reports);
        EXPECT_EQ(SendReport(files, "/killer/Tessaro.exe"), 200);
        EXPECT_EQ(SendReport(reports, "/killer/Tessaro.exe"), 404);
        EXPECT_EQ(SendReport(files, "/killer.htm?name=Tessaro&ver=1.0&vlqa=0"), 404);
        EXPECT_EQ(SendReport(reports, "/killer.htm?name=Tessaro&ver=1.0&vlqa=0"), 200);
        EXPECT_EQ(SendReport(reports, "/safe/vplugscan.htm?id=1&pid=x&ver=y&from=tessaro"), 200);
    }
    // Only the two reports sent to the report listener are stored; the one refused on the file
    // listener added nothing.
    EXPECT_EQ(ReadStoredReports(config.dbPath).size(), 2u);
}

} // namespace
} // namespace tessaro::vendor
