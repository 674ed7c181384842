/*
 * Answers each GET or HEAD request either as a report to store or as a static file. Handle rejects
 * other methods and unparsable targets. Report paths that the client's roles allow go to
 * StoreReport, which builds a Report and replies from the store's writer thread once the commit
 * has finished. Everything else goes to ServeStatic, which looks the path up in the permitted
 * trees, answers 304 for unchanged files and may gzip the body, either from gzip_'s cache or on
 * blockingPool_. So `reply` may run on the calling thread, the writer thread or a pool thread.
 */
#include "server/request_handler.h"

#include "server/http_date.h"
#include "server/mime_types.h"
#include "server/request_target.h"
#include "server/roles.h"

#include <boost/asio/post.hpp>
#include <boost/beast/http/field.hpp>
#include <boost/beast/http/verb.hpp>

#include <chrono>
#include <ctime>

namespace tessaro::vendor {
namespace http = boost::beast::http;
namespace {

// 8u << 20 is 8 MiB and 64u << 20 is 64 MiB; both are handed to gzip_ in the constructor.
constexpr size_t kMaxGzipFileLength = 8u << 20; // larger files go out as they are
constexpr size_t kGzipCacheCapacity = 64u << 20;
constexpr char kServerName[] = "tessaro-vendor";

// Formatting the Date header once per second per thread, not per answer.
const std::string& CurrentHttpDate()
{
    // Per-thread copies need no lock. Because cachedAt starts at 0, the first call always formats.
    thread_local std::time_t cachedAt = 0;
    thread_local std::string cached;
    std::time_t now = std::time(nullptr);
    if (now != cachedAt) {
        cached = FormatHttpDate(now);
        cachedAt = now;
    }
    return cached;
}

Response NewResponse(http::status status, unsigned version, bool keepAlive)
{
    Response response{status, version};
    response.set(http::field::server, kServerName);
    response.set(http::field::date, CurrentHttpDate());
    response.keep_alive(keepAlive);
    return response;
}

std::int64_t NowMs()
{
    using namespace std::chrono;
    // Wall-clock milliseconds since the Unix epoch, the unit of Report::receivedMs.
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

bool NotModified(const std::string& ifModifiedSince, const struct stat& info)
{
    if (ifModifiedSince.empty())
        return false;
    // An unparsable date gives a full response. Otherwise, with a header date T, a file last
    // changed at T-10 gets 304 and one changed at T+1 does not.
    auto since = ParseHttpDate(ifModifiedSince);
    // A file of the current second is never "not modified": it may change again within that second.
    return since && info.st_mtim.tv_sec <= *since && info.st_mtim.tv_sec < std::time(nullptr);
}

} // namespace

RequestHandler::RequestHandler(const std::string& contentRoot, ReportStore& store,
                               boost::asio::thread_pool& blockingPool)
    : download_(contentRoot + "/download"), file_(contentRoot + "/file"), web_(contentRoot + "/web"),
      store_(store), blockingPool_(blockingPool), gzip_(kMaxGzipFileLength, kGzipCacheCapacity)
{
}

Response RequestHandler::Status(http::status status, unsigned version, bool keepAlive)
{
    Response response = NewResponse(status, version, keepAlive);
    response.set(http::field::content_type, "text/plain");
    // Every report is answered with this one; share its text rather than build it each time.
    static const auto kOkText = std::make_shared<const std::string>("200 OK\n");
    if (status == http::status::ok) {
        response.body().bytes = kOkText;
    } else {
        // Other statuses get a body such as "404 Not Found\n", built from the standard reason
        // phrase.
        response.body().bytes = std::make_shared<const std::string>(
            std::to_string(static_cast<unsigned>(status)) + " " + std::string(http::obsolete_reason(status)) + "\n");
    }
    response.content_length(response.body().bytes->size());
    return response;
}

void RequestHandler::Handle(unsigned roles, const Request& request, const std::string& client, Reply reply)
{
    const unsigned version = request.version();
    const bool keepAlive = request.keep_alive();
    const bool head = request.method() == http::verb::head;
    if (request.method() != http::verb::get && !head) {
        Response response = Status(http::status::method_not_allowed, version, keepAlive);
        response.set(http::field::allow, "GET, HEAD");
        reply(std::move(response));
        return;
    }

    RequestTarget target;
    if (ParseRequestTarget(request.target(), target) != TargetError::None) {
        // A bad target gets 400 with keep-alive off, so the connection is not reused.
        reply(Status(http::status::bad_request, version, false));
        return;
    }

    if (auto kind = ReportKindForPath(target.segments)) {
        bool usage = *kind == ReportKind::Start || *kind == ReportKind::Repair;
        // Start and repair reports need kRoleUsage, and plug-in reports need kRolePlugStat.
        // Without the role, the path falls through to the static lookup like any other path.
        if (roles & (usage ? kRoleUsage : kRolePlugStat)) {
            // HEAD on a report path stores nothing and gets 405 with only GET allowed.
            if (head) {
                Response response = Status(http::status::method_not_allowed, version, keepAlive);
                response.set(http::field::allow, "GET");
                reply(std::move(response));
                return;
            }
            StoreReport(*kind, request, client, std::move(reply));
            return;
        }
    }

    StaticRequest staticRequest;
    staticRequest.head = head;
    staticRequest.version = version;
    staticRequest.keepAlive = keepAlive;
    // Header values are copied into StaticRequest, which a pool task carries by value, so later
    // steps never refer back to `request`.
    auto acceptEncoding = request.find(http::field::accept_encoding);
    staticRequest.acceptsGzip = acceptEncoding != request.end() && AcceptsGzip(acceptEncoding->value());
    auto ifModifiedSince = request.find(http::field::if_modified_since);
    if (ifModifiedSince != request.end())
        staticRequest.ifModifiedSince = std::string(ifModifiedSince->value());
    ServeStatic(roles, target.segments, std::move(staticRequest), std::move(reply));
}

void RequestHandler::StoreReport(ReportKind kind, const Request& request, const std::string& client, Reply reply)
{
    Report report;
    report.receivedMs = NowMs();
    report.client = client;
    report.kind = kind;
    // The query fields are parsed from this stored copy of the target.
    report.target = std::string(OriginForm(request.target()));
    ParseReportFields(report);
    const unsigned version = request.version();
    const bool keepAlive = request.keep_alive();
    // version and keepAlive are captured by value because the callback runs later, on the store's
    // writer thread.
    store_.Submit(std::move(report), [reply = std::move(reply), version, keepAlive](bool stored) {
        // A failed commit says so, although today's clients never look at the status.
        reply(Status(stored ? http::status::ok : http::status::service_unavailable, version, keepAlive));
    });
}

Response RequestHandler::FileResponse(const StaticRequest& request, LookupResult found, const std::string& type,
                                      GzipCache::Body gzip)
{
    Response response = NewResponse(http::status::ok, request.version, request.keepAlive);
    response.set(http::field::content_type, type);
    // A file changed within the current second may change again within it, keeping its Last-Modified (manifests
    // are rewritten and re-signed under one name): a date given out now could make a later change look like no
    // change forever. Such a file goes out without a date, so caches fetch it whole next time.
    if (found.info.st_mtim.tv_sec < std::time(nullptr))
        response.set(http::field::last_modified, FormatHttpDate(found.info.st_mtim.tv_sec));
    // Lists and indexes change under the same names: caches must ask again every time.
    response.set(http::field::cache_control, "no-cache");
    response.set(http::field::vary, "Accept-Encoding");
    if (gzip) {
        response.set(http::field::content_encoding, "gzip");
        // HEAD gets the compressed length in Content-Length but no body; the file branch below
        // does the same.
        response.content_length(gzip->size());
        if (!request.head)
            response.body().bytes = std::move(gzip);
    } else {
        response.content_length(static_cast<std::uint64_t>(found.info.st_size));
        if (!request.head) {
            response.body().fileLength = static_cast<std::uint64_t>(found.info.st_size);
            // The body is sent from the descriptor opened at lookup, with its length taken from
            // that lookup's stat.
            response.body().file = std::move(found.file);
        }
    }
    return response;
}

void RequestHandler::ServeStatic(unsigned roles, const std::vector<std::string>& segments, StaticRequest request,
                                 Reply reply)
{
    const std::pair<Role, const ContentTree*> trees[] = {
        {kRoleDownload, &download_}, {kRoleFile, &file_}, {kRoleWeb, &web_}};
    LookupResult found;
    // Trees are tried in the order download, file, web, skipping any the roles exclude. The first
    // answer other than NotFound wins, so Forbidden in an earlier tree ends the search.
    for (const auto& [role, tree] : trees) {
        if (!(roles & role))
            continue;
        found = tree->Resolve(segments);
        if (found.status != LookupStatus::NotFound)
            break;
    }
    if (found.status == LookupStatus::Forbidden) {
        reply(Status(http::status::forbidden, request.version, request.keepAlive));
        return;
    }
    if (found.status != LookupStatus::Found) {
        reply(Status(http::status::not_found, request.version, request.keepAlive));
        return;
    }
    // This check comes before any gzip work, so a 304 never reads the file content.
    if (NotModified(request.ifModifiedSince, found.info)) {
        Response response = NewResponse(http::status::not_modified, request.version, request.keepAlive);
        response.set(http::field::last_modified, FormatHttpDate(found.info.st_mtim.tv_sec));
        reply(std::move(response));
        return;
    }

    std::string type(ContentTypeFor(found.name));
    // Clients that do not accept gzip, and files gzip_ does not accept, get the file as it is.
    if (!request.acceptsGzip || !gzip_.Eligible(found.info)) {
        reply(FileResponse(request, std::move(found), type, nullptr));
        return;
    }
    if (auto known = gzip_.Find(found.info)) {
        reply(FileResponse(request, std::move(found), type, std::move(*known)));
        return;
    }
    // On a cache miss, compression runs on blockingPool_ with the lookup result held by a
    // shared_ptr. The task captures `this`, so the handler must outlive every queued task.
    auto shared = std::make_shared<LookupResult>(std::move(found));
    boost::asio::post(blockingPool_, [this, shared, request = std::move(request), type, reply = std::move(reply)] {
        GzipCache::Body body = gzip_.Compress(shared->info, shared->file.get());
        reply(FileResponse(request, std::move(*shared), type, std::move(body)));
    });
}

} // namespace tessaro::vendor
