/*
 * Turns stored reports into counts for display. ReadReportCounts opens the database read-only and
 * counts rows per kind. It then groups repair rows by their raw path bytes, runs each group
 * through DecodeRepairText and adds up groups whose decoded text matches. DecodeRepairText
 * percent-decodes the text and converts code-page bytes to UTF-8 one character at a time, using an
 * iconv handle owned by Iconv, and escapes whatever it cannot convert. PrintReportCounts writes
 * the result as plain text.
 */
#include "server/report_stats.h"

#include "server/request_target.h"
#include "server/sqlite_handle.h"

#include <iconv.h>

#include <algorithm>
#include <cstdio>
#include <map>

namespace tessaro::vendor {
namespace {

void AppendEscaped(std::string& out, unsigned char byte)
{
    // Holds the four characters of "\xNN" plus the terminator; byte 0x1B becomes "\x1B".
    char text[8];
    std::snprintf(text, sizeof text, "\\x%02X", byte);
    out += text;
}

// Owns one iconv handle. iconv_open signals failure with (iconv_t)-1, which ok() tests and the
// destructor must not close. Copying is deleted so the handle is closed only once.
class Iconv {
public:
    Iconv(const char* to, const char* from) : handle_(iconv_open(to, from)) {}
    ~Iconv()
    {
        if (ok())
            iconv_close(handle_);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    bool ok() const { return handle_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return handle_; }

private:
    iconv_t handle_;
};

} // namespace

std::string DecodeRepairText(std::string_view raw)
{
    std::string bytes = PercentDecodeLenient(raw);
    std::string out;
    Iconv cd("UTF-8", "CP936");
    size_t i = 0;
    while (i < bytes.size()) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x20 || c == 0x7F) {
            AppendEscaped(out, c);
            ++i;
            continue;
        }
        // Without a converter, every byte from 0x80 up is escaped rather than decoded.
        if (c < 0x80 || !cd.ok()) {
            if (c < 0x80)
                out.push_back(static_cast<char>(c));
            else
                AppendEscaped(out, c);
            ++i;
            continue;
        }
        // One character of the code page: one byte or a lead byte and a trail byte.
        bool decoded = false;
        // A single byte is tried first. A lead byte on its own is incomplete, so the second pass
        // adds its trail byte. At the very end of the input only one byte can be tried.
        for (size_t length = 1; length <= 2 && i + length <= bytes.size() && !decoded; ++length) {
            char* in = bytes.data() + i;
            size_t inLeft = length;
            char buffer[8];
            char* outPtr = buffer;
            size_t outLeft = sizeof buffer;
            // Resets the converter's state so that a failed earlier attempt cannot affect this
            // one.
            iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);
            if (iconv(cd.get(), &in, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1) && inLeft == 0) {
                out.append(buffer, sizeof buffer - outLeft);
                i += length;
                decoded = true;
            }
        }
        // Only the lead byte is escaped and the scan moves on by one, so a following ASCII byte is
        // still printed as itself.
        if (!decoded) {
            AppendEscaped(out, c);
            ++i;
        }
    }
    return out;
}

bool ReadReportCounts(const std::string& dbPath, ReportCounts& out, std::string& error)
{
    out = ReportCounts{};
    SqliteDb db = OpenSqlite(dbPath, SQLITE_OPEN_READONLY, error);
    if (!db)
        return false;
    // Waits up to 5000 ms for the writer's locks instead of failing at once.
    sqlite3_busy_timeout(db.get(), 5000);

    SqliteStatement kinds = PrepareSqlite(db.get(), "SELECT kind, COUNT(*) FROM reports GROUP BY kind ORDER BY kind;", error);
    if (!kinds)
        return false;
    while (sqlite3_step(kinds.get()) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(kinds.get(), 0));
        out.byKind.emplace_back(text ? text : "", static_cast<std::uint64_t>(sqlite3_column_int64(kinds.get(), 1)));
    }

    SqliteStatement texts = PrepareSqlite(
        db.get(), "SELECT path, COUNT(*) FROM reports WHERE kind = 'repair' GROUP BY path;", error);
    if (!texts)
        return false;
    // Different raw spellings ("%41" and "A") decode to one text, so the totals are merged after decoding.
    std::map<std::string, std::uint64_t> merged;
    while (sqlite3_step(texts.get()) == SQLITE_ROW) {
        std::string display = "(none)";
        if (sqlite3_column_type(texts.get(), 0) != SQLITE_NULL) {
            // A zero-length blob comes back as a null pointer, hence the guard. All rows with a
            // NULL path fall into one group, shown as "(none)".
            const void* blob = sqlite3_column_blob(texts.get(), 0);
            int length = sqlite3_column_bytes(texts.get(), 0);
            display = DecodeRepairText(std::string_view(static_cast<const char*>(blob), blob ? length : 0));
        }
        merged[display] += static_cast<std::uint64_t>(sqlite3_column_int64(texts.get(), 1));
    }
    out.byRepairText.assign(merged.begin(), merged.end());
    // Ties keep the map's ascending byte order of the decoded text.
    std::stable_sort(out.byRepairText.begin(), out.byRepairText.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    return true;
}

void PrintReportCounts(std::ostream& out, const ReportCounts& counts)
{
    std::uint64_t total = 0;
    for (const auto& [kind, count] : counts.byKind)
        total += count;
    // Prints the sum over all kinds, then one line per kind, such as "  repair: 3". Repair lines
    // put the count first and a tab before the text.
    out << "reports: " << total << "\n";
    for (const auto& [kind, count] : counts.byKind)
        out << "  " << kind << ": " << count << "\n";
    out << "repair texts:\n";
    for (const auto& [text, count] : counts.byRepairText)
        out << "  " << count << "\t" << text << "\n";
}

} // namespace tessaro::vendor
