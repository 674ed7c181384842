/*
 * Checks three report helpers with tables of cases. The first sorts a request path into a
 * ReportKind. The second pulls the query fields out of a report's target. The third turns a stored
 * repair text into a string fit for display. Each row pairs an input with its expected result, and
 * a failing row is named by its input. The field test builds a Report by hand and sets only kind
 * and target before calling ParseReportFields, so that call needs nothing else filled in.
 */
#include "server/report.h"
#include "server/report_stats.h"

#include <gtest/gtest.h>

namespace tessaro::vendor {
namespace {

const char* Show(const std::optional<std::string>& value)
{
    return value ? value->c_str() : "<none>";
}

TEST(Report, KindComesFromThePathWithoutRegardToCase)
{
    // The rows cover case-folded names, the two-segment plugin paths, an unknown plugin page, a
    // non-report file, a report name under a wrong folder and the empty path. Only the exact
    // segment sequences map to a kind.
    const std::pair<std::vector<std::string>, std::optional<ReportKind>> rows[] = {
        {{"killer.htm"}, ReportKind::Start},
        {{"KILLER.HTM"}, ReportKind::Start},
        {{"killerfix.htm"}, ReportKind::Repair},
        {{"safe", "vplugscan.htm"}, ReportKind::PluginScan},
        {{"Safe", "VPlugKill.htm"}, ReportKind::PluginKill},
        {{"safe", "vplugother.htm"}, std::nullopt},
        {{"killer", "Tessaro.exe"}, std::nullopt},
        {{"x", "killer.htm"}, std::nullopt},
        {{}, std::nullopt},
    };
    // The root path has no last segment, so "/" labels that row.
    for (const auto& [segments, kind] : rows)
        EXPECT_EQ(ReportKindForPath(segments), kind) << (segments.empty() ? "/" : segments.back());
}

TEST(Report, FieldsAreTakenRawAndTheRepairTextRunsToTheEnd)
{
    const struct {
        ReportKind kind;
        const char* target;
        const char* name;
        const char* path;
        const char* others; // ver|vlqa|id|pid|from
    } rows[] = {
        {ReportKind::Start, "/killer.htm?name=Tessaro&ver=1.0&vlqa=1", "Tessaro", "<none>", "1.0|1|<none>|<none>|<none>"},
        {ReportKind::Repair, "/killerfix.htm?name=Tessaro&path=DisableCMD", "Tessaro", "DisableCMD",
         "<none>|<none>|<none>|<none>|<none>"},
        // The text is inserted unescaped: '&', '=', '+', '%', '?' and '#' belong to it.
        {ReportKind::Repair, "/killerfix.htm?name=Tessaro&path=GameFix:a&b=c+d%zz?e#f&path=g", "Tessaro",
         "GameFix:a&b=c+d%zz?e#f&path=g", "<none>|<none>|<none>|<none>|<none>"},
        {ReportKind::Repair, "/killerfix.htm?name=Tessaro&path=", "Tessaro", "", "<none>|<none>|<none>|<none>|<none>"},
        {ReportKind::Repair, "/killerfix.htm?path=x&name=y", "<none>", "x&name=y", "<none>|<none>|<none>|<none>|<none>"},
        {ReportKind::Repair, "/killerfix.htm?name=Tessaro", "Tessaro", "<none>", "<none>|<none>|<none>|<none>|<none>"},
        {ReportKind::Repair, "/killerfix.htm", "<none>", "<none>", "<none>|<none>|<none>|<none>|<none>"},
        {ReportKind::PluginScan, "/safe/vplugscan.htm?id=42&pid=7246548831CDEECB&ver=2010-8-30&from=tessaro", "<none>",
         "<none>", "2010-8-30|<none>|42|7246548831CDEECB|tessaro"},
        {ReportKind::PluginKill, "/safe/vplugkill.htm?id=-1&id=2&junk&pid=", "<none>", "<none>",
         "<none>|<none>|-1||<none>"},
    };
    // Per the rows, a repair's path takes everything after "path=" to the end of the target, even
    // a later "&name=". A repeated id keeps its first value, and a key without '=' is skipped.
    for (const auto& row : rows) {
        Report report;
        report.kind = row.kind;
        report.target = row.target;
        ParseReportFields(report);
        EXPECT_STREQ(Show(report.name), row.name) << row.target;
        EXPECT_STREQ(Show(report.path), row.path) << row.target;
        std::string others = std::string(Show(report.ver)) + "|" + Show(report.vlqa) + "|" + Show(report.plugin) +
                             "|" + Show(report.pid) + "|" + Show(report.from);
        EXPECT_EQ(others, row.others) << row.target;
    }
}

TEST(ReportStats, DecodesRepairTextsForDisplay)
{
    // An escape is decoded only where two hex digits follow '%'. Control bytes such as 0x0A and
    // 0x00, and bytes that do not form a valid GBK character, are written out as \xHH.
    const std::pair<const char*, const char*> rows[] = {
        {"DisableCMD", "DisableCMD"},
        {"KB002:C:/WINDOWS/system32/%CF%B5%CD%B3.dll", "KB002:C:/WINDOWS/system32/系统.dll"},
        {"GameFix:\xCF\xB5\xCD\xB3%20x.dll", "GameFix:系统 x.dll"}, // raw GBK bytes, '%20' for the space
        {"SysFix001:C:/a?b.dll", "SysFix001:C:/a?b.dll"},          // '?' stood in for a character
        {"100%", "100%"},                                           // not an escape: kept
        {"bad\xFF\xFF", "bad\\xFF\\xFF"},                           // not GBK: shown as bytes
        {"cut\xCF", "cut\\xCF"},                                    // a lead byte without its trail byte
        {"line%0Abreak%00", "line\\x0Abreak\\x00"},
    };
    for (const auto& [raw, shown] : rows)
        EXPECT_EQ(DecodeRepairText(raw), shown) << raw;
}

} // namespace
} // namespace tessaro::vendor
