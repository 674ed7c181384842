// Accepts connections on one address and starts a session for each, serving the roles given to that address.
#pragma once

#include "server/access_log.h"
#include "server/request_handler.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <memory>
#include <string>

namespace tessaro::vendor {

class Listener : public std::enable_shared_from_this<Listener> {
public:
    // `accessLog` may be null (no log).
    Listener(boost::asio::io_context& io, RequestHandler& handler, AccessLog* accessLog, unsigned roles);

    // Binds and listens; on failure fills `error`.
    bool Open(const boost::asio::ip::tcp::endpoint& endpoint, std::string& error);
    boost::asio::ip::tcp::endpoint LocalEndpoint() const;
    void Start();
    void Stop();

private:
    void Accept();

    boost::asio::io_context& io_;
    RequestHandler& handler_;
    AccessLog* const accessLog_;
    const unsigned roles_;
    boost::asio::ip::tcp::acceptor acceptor_;
    boost::asio::steady_timer retry_;
    boost::asio::ip::tcp::endpoint peer_; // of the connection being accepted
};

} // namespace tessaro::vendor
