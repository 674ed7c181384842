// Answers one parsed request: a report is stored and then acknowledged, anything else is looked up as static
// content in the content folders of the listener's roles.
#pragma once

#include "server/content_body.h"
#include "server/content_tree.h"
#include "server/gzip_cache.h"
#include "server/report_store.h"

#include <boost/asio/thread_pool.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/status.hpp>

#include <functional>
#include <string>

namespace tessaro::vendor {

using Request = boost::beast::http::request<boost::beast::http::empty_body>;
using Response = boost::beast::http::response<ContentBody>;

class RequestHandler {
public:
    // `contentRoot` holds one subfolder per static role ("download", "file", "web"). `store` and `blockingPool`
    // must outlive the handler; slow work (compression) runs on the pool.
    RequestHandler(const std::string& contentRoot, ReportStore& store, boost::asio::thread_pool& blockingPool);

    using Reply = std::function<void(Response)>;

    // `reply` runs exactly once, on this thread or on another.
    void Handle(unsigned roles, const Request& request, const std::string& client, Reply reply);

    // A small plain-text answer; used for requests that could not be parsed too.
    static Response Status(boost::beast::http::status status, unsigned version, bool keepAlive);

private:
    struct StaticRequest {
        bool head = false;
        unsigned version = 11;
        bool keepAlive = false;
        bool acceptsGzip = false;
        std::string ifModifiedSince;
    };

    void ServeStatic(unsigned roles, const std::vector<std::string>& segments, StaticRequest request, Reply reply);
    void StoreReport(ReportKind kind, const Request& request, const std::string& client, Reply reply);
    static Response FileResponse(const StaticRequest& request, LookupResult found, const std::string& type,
                                 GzipCache::Body gzip);

    ContentTree download_, file_, web_;
    ReportStore& store_;
    boost::asio::thread_pool& blockingPool_;
    GzipCache gzip_;
};

} // namespace tessaro::vendor
