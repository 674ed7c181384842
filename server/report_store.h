// The report database: one writer connection on a thread of its own. Reports queue up while a transaction
// commits and go into the next one together, so a busy server makes few, large commits; each report's
// completion runs only after the transaction holding it has committed.
#pragma once

#include "server/report.h"
#include "server/sqlite_handle.h"
#include "server/unique_fd.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tessaro::vendor {

class ReportStore {
public:
    using Done = std::function<void(bool stored)>;

    // Creates the database and its table if needed. Fails while another server holds the same database.
    static std::unique_ptr<ReportStore> Open(const std::string& path, std::string& error);

    ReportStore(const ReportStore&) = delete;
    ReportStore& operator=(const ReportStore&) = delete;
    ~ReportStore();

    // `done` runs on the writer thread once the report is committed (true) or has failed (false).
    void Submit(Report report, Done done);

    // Commits everything queued, then stops; later submissions fail at once.
    void Close();

private:
    struct Pending {
        Report report;
        Done done;
    };

    ReportStore(UniqueFd lock, SqliteDb db);
    bool Prepare(std::string& error);
    void WriterLoop();
    bool CommitBatch(const std::vector<Pending>& batch);
    bool Step(sqlite3_stmt* statement);

    UniqueFd lock_;
    SqliteDb db_;
    SqliteStatement begin_, commit_, rollback_, insert_;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<Pending> queue_;
    bool closing_ = false;
    std::thread writer_;
};

// Creates the table where it is missing (shared by the store and read-only tools that may meet a new file).
bool CreateReportSchema(sqlite3* db, std::string& error);

} // namespace tessaro::vendor
