/*
 * Builds and runs the server. Start checks the content root, opens the optional access log and the
 * report store, and creates the shared request handler. It then opens every listener before
 * starting any of them and runs the io_context on a set of threads. Stop takes this down in a
 * fixed order, and because the destructor calls it, a partly started server is torn down too.
 */
#include "server/server.h"

#include "server/roles.h"

#include <sys/stat.h>

#include <cstdio>

namespace tessaro::vendor {
namespace {

// A static role without its content subfolder answers 404 to everything: say so at start.
void WarnAboutMissingFolders(const ServerConfig& config)
{
    unsigned roles = 0;
    for (const ListenerConfig& listener : config.listeners)
        roles |= listener.roles;
    for (const RoleInfo& info : kRoleInfo) {
        // Only download, file and web serve folders, so usage and plugstat are skipped.
        if (!(roles & info.role & (kRoleDownload | kRoleFile | kRoleWeb)))
            continue;
        std::string folder = config.contentRoot + "/" + std::string(info.name);
        struct stat folderInfo{};
        if (::stat(folder.c_str(), &folderInfo) != 0 || !S_ISDIR(folderInfo.st_mode))
            std::fprintf(stderr, "vendor-server: %s is missing: the %s role serves no files\n", folder.c_str(),
                         std::string(info.name).c_str());
    }
}

} // namespace

Server::Server(ServerConfig config) : config_(std::move(config)) {}

Server::~Server()
{
    Stop();
}

bool Server::Start(std::string& error)
{
    struct stat info{};
    if (::stat(config_.contentRoot.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        error = config_.contentRoot + ": not a folder";
        return false;
    }
    if (!config_.accessLogPath.empty()) {
        accessLog_ = std::make_unique<AccessLog>();
        if (!accessLog_->Open(config_.accessLogPath, error))
            return false;
    }
    store_ = ReportStore::Open(config_.dbPath, error);
    if (!store_)
        return false;
    handler_ = std::make_unique<RequestHandler>(config_.contentRoot, *store_, blockingPool_);
    WarnAboutMissingFolders(config_);
    // All listeners are opened before any is started, so a bind failure leaves none accepting;
    // Stop then closes the ones already opened.
    for (const ListenerConfig& wanted : config_.listeners) {
        auto listener = std::make_shared<Listener>(io_, *handler_, accessLog_.get(), wanted.roles);
        if (!listener->Open(wanted.endpoint, error)) {
            Stop();
            return false;
        }
        listeners_.push_back(std::move(listener));
    }
    for (auto& listener : listeners_)
        listener->Start();

    // The work guard keeps io_.run() from returning while the context is briefly idle.
    work_.emplace(io_.get_executor());
    // A zero count falls back to the hardware thread count, held at one or more because
    // hardware_concurrency may report 0.
    unsigned threads = config_.threads ? config_.threads : std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < threads; ++i)
        threads_.emplace_back([this] { io_.run(); });
    return true;
}

std::vector<ListenerConfig> Server::Listening() const
{
    std::vector<ListenerConfig> bound;
    for (size_t i = 0; i < listeners_.size(); ++i)
        bound.push_back({listeners_[i]->LocalEndpoint(), config_.listeners[i].roles});
    return bound;
}

void Server::Stop()
{
    if (stopped_)
        return;
    stopped_ = true;
    for (auto& listener : listeners_)
        listener->Stop();
    // Queued reports are committed and their answers posted while the network threads still run.
    if (store_)
        store_->Close();
    // The blocking pool is joined before the network threads stop, so compression jobs can still
    // post their replies.
    blockingPool_.join();
    // Dropping the guard and then stopping the context makes every run() return, so the joins
    // below finish.
    work_.reset();
    io_.stop();
    for (std::thread& thread : threads_)
        thread.join();
    threads_.clear();
}

} // namespace tessaro::vendor
