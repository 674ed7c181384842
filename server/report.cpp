/*
 * Turns a report request's path and raw query into a Report. ReportKindForPath picks the kind from
 * the decoded path segments. ParseReportFields splits the raw query of the stored target and
 * passes each key and value to SetField, which fills the matching optional field once. For repair
 * reports the path text is cut off before the pairs are split, so a '&' inside it cannot start new
 * fields.
 */
#include "server/report.h"

#include "server/request_target.h"

namespace tessaro::vendor {
namespace {

// Keys match case-sensitively, and unknown keys are ignored. "id" lands in `plugin`. An empty
// value such as "ver=" still sets the field, to an empty string.
void SetField(Report& report, std::string_view key, std::string_view value)
{
    std::optional<std::string>* field = nullptr;
    if (key == "name")
        field = &report.name;
    else if (key == "ver")
        field = &report.ver;
    else if (key == "vlqa")
        field = &report.vlqa;
    else if (key == "path")
        field = &report.path;
    else if (key == "id")
        field = &report.plugin;
    else if (key == "pid")
        field = &report.pid;
    else if (key == "from")
        field = &report.from;
    // For example, "name=a&name=b" leaves name as "a".
    if (field && !*field) // the first occurrence counts
        *field = std::string(value);
}

void ParsePairs(Report& report, std::string_view query)
{
    while (!query.empty()) {
        size_t amp = query.find('&');
        std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
        // Splitting at the first '=' keeps any later ones in the value, so "ver=1=2" gives "1=2".
        // A pair with no '=' is skipped, and so are the empty pairs from "&&".
        size_t eq = pair.find('=');
        if (eq == std::string_view::npos)
            continue;
        SetField(report, pair.substr(0, eq), pair.substr(eq + 1));
    }
}

} // namespace

std::string_view ReportKindName(ReportKind kind)
{
    switch (kind) {
    case ReportKind::Start: return "start";
    case ReportKind::Repair: return "repair";
    case ReportKind::PluginScan: return "plugin-scan";
    case ReportKind::PluginKill: return "plugin-kill";
    }
    return "unknown";
}

std::optional<ReportKind> ReportKindForPath(const std::vector<std::string>& segments)
{
    // Only one- or two-segment paths can be reports: /Safe/VPlugScan.htm gives PluginScan, while
    // /safe/x/vplugscan.htm gives none.
    if (segments.size() == 1) {
        if (AsciiEqualNoCase(segments[0], "killer.htm"))
            return ReportKind::Start;
        if (AsciiEqualNoCase(segments[0], "killerfix.htm"))
            return ReportKind::Repair;
    } else if (segments.size() == 2 && AsciiEqualNoCase(segments[0], "safe")) {
        if (AsciiEqualNoCase(segments[1], "vplugscan.htm"))
            return ReportKind::PluginScan;
        if (AsciiEqualNoCase(segments[1], "vplugkill.htm"))
            return ReportKind::PluginKill;
    }
    return std::nullopt;
}

void ParseReportFields(Report& report)
{
    std::string_view target = report.target;
    size_t question = target.find('?');
    if (question == std::string_view::npos)
        return;
    std::string_view query = target.substr(question + 1);
    if (report.kind == ReportKind::Repair) {
        // The repair text is inserted unescaped and may hold '&', '=', '?', '%' or '+': it is everything
        // from the first "path=" field to the end of the target.
        size_t at = query.rfind("path=", 0) == 0 ? 0 : query.find("&path=");
        if (at != std::string_view::npos) {
            // For example, with the query "name=x&path=a&b=c", at is 6 and valueAt is 12. The path
            // becomes "a&b=c", and only "name=x" is left for ParsePairs.
            size_t valueAt = query.find('=', at) + 1;
            report.path = std::string(query.substr(valueAt));
            query = query.substr(0, at);
        }
    }
    ParsePairs(report, query);
}

} // namespace tessaro::vendor
