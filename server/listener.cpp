/*
 * Accepts TCP connections on one endpoint and starts an HttpSession for each, giving it the peer
 * address, the shared handler, the access log and this listener's roles. Open binds and listens,
 * Start begins the accept loop and Stop closes the acceptor. Start, Stop and the retry timer run
 * on the acceptor's strand. Each new connection gets its own strand, so sessions run in parallel
 * on the io_context threads.
 */
#include "server/listener.h"

#include "server/http_session.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/strand.hpp>

#include <cstdio>

namespace tessaro::vendor {
namespace {

// Bursts of new connections (one per report) must not overflow the queue; the kernel may cap it lower.
constexpr int kListenBacklog = 4096;

} // namespace

Listener::Listener(boost::asio::io_context& io, RequestHandler& handler, AccessLog* accessLog, unsigned roles)
    : io_(io), handler_(handler), accessLog_(accessLog), roles_(roles), acceptor_(boost::asio::make_strand(io)),
      retry_(acceptor_.get_executor())
{
}

bool Listener::Open(const boost::asio::ip::tcp::endpoint& endpoint, std::string& error)
{
    // Each step runs only if the ones before it succeeded; the error names the endpoint and
    // carries the failing step's message.
    boost::system::error_code ec;
    acceptor_.open(endpoint.protocol(), ec);
    if (!ec)
        acceptor_.set_option(boost::asio::socket_base::reuse_address(true), ec);
    if (!ec)
        acceptor_.bind(endpoint, ec);
    if (!ec)
        acceptor_.listen(kListenBacklog, ec);
    if (ec) {
        error = endpoint.address().to_string() + ":" + std::to_string(endpoint.port()) + ": " + ec.message();
        return false;
    }
    return true;
}

boost::asio::ip::tcp::endpoint Listener::LocalEndpoint() const
{
    // After binding port 0, this gives the port the system picked.
    boost::system::error_code ec;
    return acceptor_.local_endpoint(ec);
}

void Listener::Start()
{
    boost::asio::dispatch(acceptor_.get_executor(), [self = shared_from_this()] { self->Accept(); });
}

void Listener::Stop()
{
    boost::asio::dispatch(acceptor_.get_executor(), [self = shared_from_this()] {
        boost::system::error_code ignored;
        // Cancelling the timer stops a pending retry from re-arming Accept, and closing the
        // acceptor aborts the pending accept.
        self->retry_.cancel();
        self->acceptor_.close(ignored);
    });
}

void Listener::Accept()
{
    // Taking the peer address here saves a getpeername call per connection.
    acceptor_.async_accept(boost::asio::make_strand(io_), peer_, [self = shared_from_this()](
                                                                     boost::system::error_code ec,
                                                                     boost::asio::ip::tcp::socket socket) {
        if (ec == boost::asio::error::operation_aborted || !self->acceptor_.is_open())
            return;
        if (ec) {
            // Out of descriptors, most likely: wait a little rather than spin, then go on accepting.
            std::fprintf(stderr, "vendor-server: accept: %s\n", ec.message().c_str());
            self->retry_.expires_after(std::chrono::milliseconds(100));
            self->retry_.async_wait([self](boost::system::error_code waitEc) {
                if (!waitEc)
                    self->Accept();
            });
            return;
        }
        // peer_ is read here, before the next Accept reuses it for the following connection.
        std::make_shared<HttpSession>(std::move(socket), self->peer_.address().to_string(), self->handler_,
                                      self->accessLog_, self->roles_)
            ->Start();
        self->Accept();
    });
}

} // namespace tessaro::vendor
