// One client connection: reads requests (keep-alive and pipelining included), hands them to the handler and
// writes the answers in order. Requests that cannot be parsed get a 4xx answer and the connection is closed.
#pragma once

#include "server/access_log.h"
#include "server/request_handler.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/serializer.hpp>
#include <boost/optional.hpp>

#include <memory>
#include <string>

namespace tessaro::vendor {

class HttpSession : public std::enable_shared_from_this<HttpSession> {
public:
    HttpSession(boost::asio::ip::tcp::socket socket, std::string client, RequestHandler& handler,
                AccessLog* accessLog, unsigned roles);
    void Start();

private:
    void ReadRequest();
    void OnRead(boost::beast::error_code ec);
    void Send(Response response);
    void WriteSome();
    void OnWrite(boost::beast::error_code ec);
    void LingerAndClose();

    boost::beast::tcp_stream stream_;
    RequestHandler& handler_;
    AccessLog* const accessLog_;
    const unsigned roles_;
    std::string client_;
    boost::beast::flat_buffer buffer_;
    boost::optional<boost::beast::http::request_parser<boost::beast::http::empty_body>> parser_;
    std::string method_; // of the request being answered, for the access log
    std::string target_;
    std::unique_ptr<Response> response_;
    boost::optional<boost::beast::http::serializer<false, ContentBody>> serializer_;
    bool unreadInput_ = false; // a request was refused before it was read whole
    bool lingering_ = false;
    std::unique_ptr<char[]> discard_;
};

} // namespace tessaro::vendor
