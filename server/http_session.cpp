#include "server/http_session.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>

#include <chrono>

namespace tessaro::vendor {
namespace beast = boost::beast;
namespace http = beast::http;
namespace {

constexpr std::uint32_t kHeaderLimit = 8 * 1024;
// Idle keep-alive connections and stalled clients are dropped after this long without progress.
constexpr std::chrono::seconds kIdleTimeout(30);
constexpr std::chrono::seconds kLingerTimeout(2);
constexpr std::size_t kDiscardLength = 4096;

http::status StatusForParseError(const beast::error_code& ec)
{
    if (ec == http::error::header_limit)
        return http::status::request_header_fields_too_large;
    if (ec == http::error::body_limit || ec == http::error::unexpected_body)
        return http::status::payload_too_large;
    return http::status::bad_request;
}

bool IsDisconnect(const beast::error_code& ec)
{
    return ec == http::error::end_of_stream || ec == http::error::partial_message ||
           ec == beast::error::timeout || ec == boost::asio::error::eof ||
           ec == boost::asio::error::connection_reset || ec == boost::asio::error::operation_aborted ||
           ec == boost::asio::error::broken_pipe;
}

} // namespace

HttpSession::HttpSession(boost::asio::ip::tcp::socket socket, std::string client, RequestHandler& handler,
                         AccessLog* accessLog, unsigned roles)
    : stream_(std::move(socket)), handler_(handler), accessLog_(accessLog), roles_(roles), client_(std::move(client))
{
}

void HttpSession::Start()
{
    boost::asio::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->ReadRequest(); });
}

void HttpSession::ReadRequest()
{
    parser_.emplace();
    parser_->header_limit(kHeaderLimit);
    parser_->body_limit(0);
    stream_.expires_after(kIdleTimeout);
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](beast::error_code ec, std::size_t) { self->OnRead(ec); });
}

void HttpSession::OnRead(beast::error_code ec)
{
    if (accessLog_) {
        // A request refused before its header was whole has no method or target to show.
        const bool known = !ec || parser_->is_header_done();
        method_ = known ? std::string(parser_->get().method_string()) : std::string();
        target_ = known ? std::string(parser_->get().target()) : std::string();
    }
    if (ec) {
        if (IsDisconnect(ec)) {
            beast::error_code ignored;
            stream_.socket().close(ignored);
        } else {
            // The rest of a refused request may still be arriving.
            unreadInput_ = true;
            Send(RequestHandler::Status(StatusForParseError(ec), 11, false));
        }
        return;
    }
    // The handler may answer from another thread; the answer comes back onto this connection's strand.
    handler_.Handle(roles_, parser_->get(), client_, [self = shared_from_this()](Response response) {
        auto shared = std::make_shared<Response>(std::move(response));
        boost::asio::post(self->stream_.get_executor(),
                          [self, shared] { self->Send(std::move(*shared)); });
    });
}

void HttpSession::Send(Response response)
{
    response_ = std::make_unique<Response>(std::move(response));
    // Logged before the first byte goes out: a client that has its answer finds the line already there.
    if (accessLog_)
        accessLog_->Record(method_, target_, response_->result_int(), ContentBody::size(response_->body()));
    serializer_.emplace(*response_);
    WriteSome();
}

void HttpSession::WriteSome()
{
    // The time-out covers each piece, not the whole answer: a large file to a slow client is not cut off.
    stream_.expires_after(kIdleTimeout);
    http::async_write_some(stream_, *serializer_,
                           [self = shared_from_this()](beast::error_code ec, std::size_t) { self->OnWrite(ec); });
}

void HttpSession::OnWrite(beast::error_code ec)
{
    if (ec) {
        beast::error_code ignored;
        stream_.socket().close(ignored);
        return;
    }
    if (!serializer_->is_done()) {
        WriteSome();
        return;
    }
    bool keepAlive = response_->keep_alive();
    serializer_.reset();
    response_.reset();
    if (keepAlive) {
        ReadRequest();
    } else if (unreadInput_ || buffer_.size() != 0) {
        LingerAndClose();
    } else {
        // The request was read whole and nothing follows it: close at once (the close sends the FIN), the
        // common case for reports.
        beast::error_code ignored;
        stream_.socket().close(ignored);
    }
}

void HttpSession::LingerAndClose()
{
    beast::error_code ignored;
    stream_.socket().shutdown(boost::asio::ip::tcp::socket::shutdown_send, ignored);
    // Closing with unread input makes the kernel send a reset, which can destroy an answer the client has
    // not read yet (a 431 after an oversized header, say). So read and discard until the client closes.
    if (!lingering_) {
        lingering_ = true;
        stream_.expires_after(kLingerTimeout);
    }
    if (!discard_)
        discard_ = std::make_unique<char[]>(kDiscardLength);
    stream_.async_read_some(boost::asio::buffer(discard_.get(), kDiscardLength),
                            [self = shared_from_this()](beast::error_code ec, std::size_t) {
                                if (ec) {
                                    beast::error_code ignore;
                                    self->stream_.socket().close(ignore);
                                } else {
                                    self->LingerAndClose();
                                }
                            });
}

} // namespace tessaro::vendor
