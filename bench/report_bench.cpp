// Load generator for the report server: behaves like the Windows clients (a new connection per report,
// "Connection: Close", "%20" and raw GBK bytes, '?' in the texts) from many concurrent clients, then checks
// that every acknowledged report was stored.
#include "server/sqlite_handle.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace asio = boost::asio;
using Clock = std::chrono::steady_clock;
using tessaro::vendor::OpenSqlite;
using tessaro::vendor::PrepareSqlite;

namespace {

// Command-line settings; --db has no default and must be given, the others keep these values.
struct Options {
    unsigned short port = 18080;
    std::string db;
    unsigned clients = 200;
    unsigned seconds = 30;
    unsigned threads = 1;
};

// Per-thread tallies, filled only by that thread's clients and summed after the join, so they need
// no locking.
struct Totals {
    std::uint64_t attempts = 0, ok = 0, failed = 0;
    std::vector<std::uint32_t> latencyUs; // of acknowledged reports
};

// The texts a client sends: start reports, repairs with spaces, GBK paths and '?' for missing characters,
// and plug-in findings.
std::vector<std::string> Targets()
{
    const std::string gbk = "\xCF\xB5\xCD\xB3"; // "系统"
    return {
        "/killer.htm?name=Tessaro&ver=1.0&vlqa=0",
        "/killerfix.htm?name=Tessaro&path=DisableRegistryTools",
        "/killerfix.htm?name=Tessaro&path=KB002:C:/WINDOWS/system32/" + gbk + "/iexplore.exe",
        "/killerfix.htm?name=Tessaro&path=SysFix001:C:/Program%20Files/Internet%20Explorer/??.dll",
        "/killerfix.htm?name=Tessaro&path=GameFix:" + gbk + "%20data#1.pak",
        "/safe/vplugscan.htm?id=1207&pid=7246548831CDEECB&ver=2010-8-30&from=tessaro",
        "/safe/vplugkill.htm?id=1207&pid=7246548831CDEECB&ver=2010-8-30&from=tessaro",
    };
}

// One simulated client loops: connect, write one request, read until the server closes, tally,
// repeat. Each pending handler holds a shared_ptr, so the object lives until the first handler
// after the deadline returns without starting another.
class Client : public std::enable_shared_from_this<Client> {
public:
    Client(asio::io_context& io, const asio::ip::tcp::endpoint& server, const std::vector<std::string>& requests,
           Clock::time_point deadline, Totals& totals, unsigned seed)
        : socket_(io), server_(server), requests_(requests), deadline_(deadline), totals_(totals), next_(seed)
    {
    }

    // Starts one attempt, or does nothing once the deadline has passed, which lets the last
    // reference go and ends this client.
    void Next()
    {
        if (Clock::now() >= deadline_)
            return;
        // Counted before connecting, so a refused connection counts both as an attempt and as a
        // failure.
        ++totals_.attempts;
        started_ = Clock::now();
        received_.clear();
        // A fresh socket per attempt, as each report uses a new connection; Finish closed the
        // previous one.
        socket_ = asio::ip::tcp::socket(socket_.get_executor());
        socket_.async_connect(server_, [self = shared_from_this()](boost::system::error_code ec) {
            if (ec)
                return self->Finish(false);
            // next_ starts at the seed, so client c begins with request c mod the number of
            // requests and walks on in turn: with 7 requests, client 9 sends 2, 3, 4 and so on.
            const std::string& request = self->requests_[self->next_++ % self->requests_.size()];
            asio::async_write(self->socket_, asio::buffer(request),
                              [self](boost::system::error_code writeEc, std::size_t) {
                                  if (writeEc)
                                      return self->Finish(false);
                                  self->ReadToEnd();
                              });
        });
    }

private:
    // "Connection: Close": the answer ends when the server closes.
    void ReadToEnd()
    {
        // Appends each chunk, including bytes that arrive with an error, and reads again until an
        // error ends the stream.
        socket_.async_read_some(asio::buffer(chunk_), [self = shared_from_this()](boost::system::error_code ec,
                                                                                   std::size_t n) {
            self->received_.append(self->chunk_, n);
            if (!ec)
                return self->ReadToEnd();
            // Success needs a clean close and a status line: "HTTP/1.1 200" has '2' at index 9, so
            // any 2xx passes while 4xx and 5xx fail.
            bool ok = ec == asio::error::eof && self->received_.size() >= 12 &&
                      self->received_.compare(0, 5, "HTTP/") == 0 && self->received_[9] == '2';
            self->Finish(ok);
        });
    }

    void Finish(bool ok)
    {
        boost::system::error_code ignored;
        socket_.close(ignored);
        if (ok) {
            ++totals_.ok;
            // Measured from started_, so the latency includes connecting as well as writing and
            // reading.
            auto us = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started_).count();
            totals_.latencyUs.push_back(static_cast<std::uint32_t>(us));
        } else {
            ++totals_.failed;
        }
        Next();
    }

    asio::ip::tcp::socket socket_;
    asio::ip::tcp::endpoint server_;
    const std::vector<std::string>& requests_;
    Clock::time_point deadline_;
    Totals& totals_;
    unsigned next_;
    Clock::time_point started_;
    std::string received_;
    char chunk_[1024];
};

// Accepts only a whole decimal number: from_chars rejects signs and spaces, the end check rejects
// trailing text such as "10s", and values above the unsigned range fail as out of range.
bool ParseUnsigned(const char* text, unsigned& out)
{
    const char* end = text + std::char_traits<char>::length(text);
    auto [ptr, ec] = std::from_chars(text, end, out);
    return ec == std::errc() && ptr == end;
}

// Reads arguments as option-value pairs; an unknown option, a zero, a port of 65536 or more, or a
// non-number rejects the whole command line.
bool ParseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string option = argv[i];
        unsigned value = 0;
        if (option == "--db")
            options.db = argv[i + 1];
        else if (!ParseUnsigned(argv[i + 1], value))
            return false;
        else if (option == "--port" && value > 0 && value < 65536)
            options.port = static_cast<unsigned short>(value);
        else if (option == "--clients" && value > 0)
            options.clients = value;
        else if (option == "--seconds" && value > 0)
            options.seconds = value;
        else if (option == "--threads" && value > 0)
            options.threads = value;
        else
            return false;
    }
    // An even argc means a trailing option without a value, which the loop skipped: "--db x
    // --port" gives argc 4 and fails here.
    return argc % 2 == 1 && !options.db.empty();
}

// Rows in the database; -1 if it cannot be read.
long long CountRows(const std::string& db)
{
    std::string error;
    auto handle = OpenSqlite(db, SQLITE_OPEN_READONLY, error);
    if (!handle)
        return -1;
    // While the server holds the database locked, SQLite retries for up to 5000 ms instead of
    // failing at once.
    sqlite3_busy_timeout(handle.get(), 5000);
    auto count = PrepareSqlite(handle.get(), "SELECT COUNT(*) FROM reports;", error);
    if (!count || sqlite3_step(count.get()) != SQLITE_ROW)
        return -1;
    return sqlite3_column_int64(count.get(), 0);
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::cerr << "usage: report-bench --db FILE [--port N] [--clients N] [--seconds N] [--threads N]\n"
                     "Sends reports to 127.0.0.1:port; FILE is the server's report database.\n";
        return 2;
    }
    const asio::ip::tcp::endpoint server(asio::ip::make_address("127.0.0.1"), options.port);
    std::vector<std::string> requests;
    for (const std::string& target : Targets()) {
        // One fixed request text per target, built once and shared read-only by every client on
        // every thread.
        requests.push_back("GET " + target + " HTTP/1.1\r\nConnection: Close\r\nHost: 127.0.0.1:" +
                           std::to_string(options.port) + "\r\nCache-Control: no-cache\r\n\r\n");
    }

    // Counted before the run, so stored is the growth during it; rows written by anything else
    // meanwhile count too.
    long long rowsBefore = CountRows(options.db);
    std::vector<Totals> totals(options.threads);
    std::vector<std::thread> threads;
    const auto start = Clock::now();
    const auto deadline = start + std::chrono::seconds(options.seconds);
    for (unsigned t = 0; t < options.threads; ++t) {
        threads.emplace_back([&, t] {
            // Each thread runs its own io_context with concurrency hint 1, over its own clients
            // and its own Totals.
            asio::io_context io(1);
            // Clients are split as evenly as possible, the first threads taking one extra: 200
            // clients on 3 threads gives 67, 67 and 66.
            unsigned clients = options.clients / options.threads + (t < options.clients % options.threads ? 1 : 0);
            for (unsigned c = 0; c < clients; ++c)
                std::make_shared<Client>(io, server, requests, deadline, totals[t], c)->Next();
            io.run(); // ends when every client has seen its last answer after the deadline
        });
    }
    for (auto& thread : threads)
        thread.join();
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();

    Totals all;
    for (Totals& part : totals) {
        all.attempts += part.attempts;
        all.ok += part.ok;
        all.failed += part.failed;
        all.latencyUs.insert(all.latencyUs.end(), part.latencyUs.begin(), part.latencyUs.end());
    }
    std::sort(all.latencyUs.begin(), all.latencyUs.end());
    auto percentile = [&](double p) -> double {
        if (all.latencyUs.empty())
            return 0;
        // Nearest-rank index clamped to the last sample: with 1000 samples p 0.99 picks index 990.
        size_t index = std::min(all.latencyUs.size() - 1, static_cast<size_t>(p * all.latencyUs.size()));
        return all.latencyUs[index] / 1000.0;
    };
    long long rowsAfter = CountRows(options.db);
    // -1 when either count could not be read, which then makes the check below fail.
    long long stored = rowsBefore >= 0 && rowsAfter >= 0 ? rowsAfter - rowsBefore : -1;

    std::printf("clients %u, %.1f s\n", options.clients, elapsed);
    std::printf("attempts %llu, 2xx %llu, failed %llu, stored %lld\n",
                static_cast<unsigned long long>(all.attempts), static_cast<unsigned long long>(all.ok),
                static_cast<unsigned long long>(all.failed), stored);
    // Counts only acknowledged reports, over an elapsed time that includes waiting for the last
    // answers after the deadline.
    std::printf("throughput %.0f reports/s\n", all.ok / elapsed);
    std::printf("latency ms: p50 %.2f, p99 %.2f, max %.2f\n", percentile(0.50), percentile(0.99),
                all.latencyUs.empty() ? 0.0 : all.latencyUs.back() / 1000.0);
    // Passes only when every attempt was acknowledged and the table grew by exactly the number of
    // attempts.
    bool whole = stored == static_cast<long long>(all.attempts) && all.ok == all.attempts;
    std::printf("stored = sent: %s\n", whole ? "yes" : "NO");
    return whole ? 0 : 1;
}
