// A Beast body that sends either a shared byte string or an open file, in bounded chunks; its size is always
// known up front, so every answer carries a Content-Length and is never chunked.
#pragma once

#include "server/unique_fd.h"

#include <boost/asio/buffer.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/optional.hpp>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>

namespace tessaro::vendor {

struct ContentBody {
    struct value_type {
        std::shared_ptr<const std::string> bytes; // sent when set
        UniqueFd file;                            // otherwise fileLength bytes of this file from offset 0
        std::uint64_t fileLength = 0;
    };

    static std::uint64_t size(const value_type& body)
    {
        return body.bytes ? body.bytes->size() : body.fileLength;
    }

    class writer {
    public:
        using const_buffers_type = boost::asio::const_buffer;

        template <bool isRequest, class Fields>
        writer(const boost::beast::http::header<isRequest, Fields>&, const value_type& body) : body_(body)
        {
        }

        void init(boost::beast::error_code& ec) { ec = {}; }

        boost::optional<std::pair<const_buffers_type, bool>> get(boost::beast::error_code& ec)
        {
            ec = {};
            if (body_.bytes) {
                if (sent_ || body_.bytes->empty())
                    return boost::none;
                sent_ = true;
                return {{boost::asio::buffer(*body_.bytes), false}};
            }
            if (offset_ >= body_.fileLength)
                return boost::none;
            if (!chunk_)
                chunk_.reset(new char[kChunkLength]);
            std::uint64_t want = std::min<std::uint64_t>(kChunkLength, body_.fileLength - offset_);
            ssize_t got;
            do
                got = ::pread(body_.file.get(), chunk_.get(), want, static_cast<off_t>(offset_));
            while (got < 0 && errno == EINTR);
            if (got <= 0) {
                // The file shrank after its length was announced: end the connection rather than send a
                // short body that the client would take for whole.
                ec = boost::beast::http::error::short_read;
                return boost::none;
            }
            offset_ += static_cast<std::uint64_t>(got);
            return {{boost::asio::buffer(chunk_.get(), static_cast<size_t>(got)), offset_ < body_.fileLength}};
        }

    private:
        static constexpr std::uint64_t kChunkLength = 64 * 1024;
        const value_type& body_;
        std::unique_ptr<char[]> chunk_;
        std::uint64_t offset_ = 0;
        bool sent_ = false;
    };
};

} // namespace tessaro::vendor
