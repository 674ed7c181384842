// Counts of stored reports for --stats: per kind, and per repair text decoded for display.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessaro::vendor {

struct ReportCounts {
    std::vector<std::pair<std::string, std::uint64_t>> byKind;       // by kind name
    std::vector<std::pair<std::string, std::uint64_t>> byRepairText; // most frequent first
};

// Reads the database read-only; a running server may keep writing meanwhile.
bool ReadReportCounts(const std::string& dbPath, ReportCounts& out, std::string& error);

// A raw repair text as UTF-8 for display: percent escapes decoded, the bytes read as code page 936 (GBK),
// anything undecodable or a control character shown as \xNN.
std::string DecodeRepairText(std::string_view raw);

void PrintReportCounts(std::ostream& out, const ReportCounts& counts);

} // namespace tessaro::vendor
