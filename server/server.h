// The vendor server: report store, request handler, listeners and the threads that run them.
#pragma once

#include "server/access_log.h"
#include "server/config.h"
#include "server/listener.h"
#include "server/report_store.h"
#include "server/request_handler.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tessaro::vendor {

class Server {
public:
    explicit Server(ServerConfig config);
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;
    ~Server();

    // Opens the database and every listener, then serves on background threads.
    bool Start(std::string& error);

    // Bound addresses (with the real port where 0 was asked for) and their roles.
    std::vector<ListenerConfig> Listening() const;

    // Stops accepting, commits and answers the reports already received, then stops. Idempotent.
    void Stop();

private:
    ServerConfig config_;
    boost::asio::io_context io_;
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work_;
    boost::asio::thread_pool blockingPool_{2};
    std::unique_ptr<AccessLog> accessLog_;
    std::unique_ptr<ReportStore> store_;
    std::unique_ptr<RequestHandler> handler_;
    std::vector<std::shared_ptr<Listener>> listeners_;
    std::vector<std::thread> threads_;
    bool stopped_ = false;
};

} // namespace tessaro::vendor
