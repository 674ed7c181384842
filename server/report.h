// Usage and plug-in statistics reports: which paths they arrive on and the fields they carry.
//
// Wire forms, sent by the Windows client with WinINet, unescaped (non-ASCII text as raw bytes of the client's
// ANSI code page, '?' for characters it lacks, a space as "%20", '#' raw):
//   /killer.htm?name=<product>&ver=1.0&vlqa=<0|1>            start of the program
//   /killerfix.htm?name=<product>&path=<repair text>          one repair; the text runs to the end of the target
//   /safe/vplugscan.htm?id=<n>&pid=<text>&ver=<text>&from=tessaro   plug-in found
//   /safe/vplugkill.htm?id=<n>&pid=<text>&ver=<text>&from=tessaro   plug-in clean-up result
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro::vendor {

enum class ReportKind { Start, Repair, PluginScan, PluginKill };

std::string_view ReportKindName(ReportKind kind);

// The report a decoded path stands for (matched without regard to case), if any.
std::optional<ReportKind> ReportKindForPath(const std::vector<std::string>& segments);

struct Report {
    std::int64_t receivedMs = 0; // Unix time in milliseconds
    std::string client;          // peer address
    ReportKind kind = ReportKind::Start;
    // Query values exactly as received (still percent-encoded); absent when the field is missing.
    std::optional<std::string> name, ver, vlqa, path, plugin, pid, from;
    std::string target; // the request target exactly as received, in origin form ("/path?query")
};

// Fills the query fields of `report` from its raw target.
void ParseReportFields(Report& report);

} // namespace tessaro::vendor
