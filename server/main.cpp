// vendor-server: the download, file, usage statistics, plug-in statistics and web servers in one program.
#include "server/config.h"
#include "server/report_stats.h"
#include "server/roles.h"
#include "server/server.h"

#include <sys/resource.h>

#include <csignal>
#include <iostream>

using namespace tessaro::vendor;

namespace {

// One descriptor per connection: take all the kernel allows.
void RaiseDescriptorLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

int PrintStats(const ServerConfig& config)
{
    ReportCounts counts;
    std::string error;
    if (!ReadReportCounts(config.dbPath, counts, error)) {
        std::cerr << "vendor-server: " << error << "\n";
        return 1;
    }
    PrintReportCounts(std::cout, counts);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    ServerConfig config;
    std::string error;
    if (!ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), config, error)) {
        std::cerr << "vendor-server: " << error << "\n" << UsageText();
        return 2;
    }
    if (config.help) {
        std::cout << UsageText();
        return 0;
    }
    if (config.stats)
        return PrintStats(config);

    // Signals are taken by sigwait below, never by a network thread.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    RaiseDescriptorLimit();

    Server server(config);
    if (!server.Start(error)) {
        std::cerr << "vendor-server: " << error << "\n";
        return 1;
    }
    for (const ListenerConfig& listener : server.Listening()) {
        const auto& address = listener.endpoint.address();
        std::string host = address.is_v6() ? "[" + address.to_string() + "]" : address.to_string();
        std::cout << "vendor-server: listening on " << host << ":" << listener.endpoint.port() << " ("
                  << DescribeRoles(listener.roles) << ")" << std::endl;
    }
    int received = 0;
    sigwait(&signals, &received);
    std::cout << "vendor-server: stopping" << std::endl;
    server.Stop();
    return 0;
}
