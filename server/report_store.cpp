/*
 * Stores reports in an SQLite table from a single writer thread. Open first takes an exclusive
 * flock on "<path>.lock", then opens the database. Prepare sets the journal mode, creates the
 * table and prepares the statements; only after that does the writer thread start. Submit appends
 * to queue_ under mutex_ and wakes WriterLoop, which takes the whole queue as one batch for
 * CommitBatch, and every report in a batch gets the same result. Close lets the loop drain the
 * queue and then joins it; the destructor calls Close.
 */
#include "server/report_store.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cstdio>

namespace tessaro::vendor {
namespace {

// Field values are stored as BLOBs: they are raw bytes of the client's code page, not necessarily UTF-8.
constexpr char kSchema[] =
    "CREATE TABLE IF NOT EXISTS reports ("
    " id INTEGER PRIMARY KEY,"
    " received_ms INTEGER NOT NULL," // Unix time, milliseconds
    " client TEXT NOT NULL,"         // peer address
    " kind TEXT NOT NULL,"           // start, repair, plugin-scan, plugin-kill
    " name BLOB, ver BLOB, vlqa BLOB, path BLOB, plugin_id BLOB, pid BLOB, source BLOB,"
    " target BLOB NOT NULL"          // request target as received, in origin form
    ");";

// Parameters follow the column order; ?8 and ?10 receive Report's `plugin` and `from`.
constexpr char kInsert[] =
    "INSERT INTO reports (received_ms, client, kind, name, ver, vlqa, path, plugin_id, pid, source, target)"
    " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11);";

// An absent field becomes NULL and a present empty one becomes a zero-length blob, so the two stay
// distinct. With SQLITE_STATIC, SQLite keeps pointing at the string, so the string must outlive
// the step.
void BindBlob(sqlite3_stmt* statement, int column, const std::optional<std::string>& value)
{
    if (value)
        sqlite3_bind_blob64(statement, column, value->data(), value->size(), SQLITE_STATIC);
    else
        sqlite3_bind_null(statement, column);
}

} // namespace

bool CreateReportSchema(sqlite3* db, std::string& error)
{
    return ExecSqlite(db, kSchema, error);
}

std::unique_ptr<ReportStore> ReportStore::Open(const std::string& path, std::string& error)
{
    // A second writer would meet SQLITE_BUSY; a lock beside the database keeps it out altogether.
    std::string lockPath = path + ".lock";
    // The descriptor stays open in lock_ for the store's whole life, and that keeps the lock held.
    // O_CLOEXEC keeps the descriptor out of child processes.
    UniqueFd lock(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    if (!lock) {
        error = lockPath + ": cannot open";
        return nullptr;
    }
    // LOCK_NB makes a second server fail at once instead of waiting for the lock.
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
        error = path + ": another server is using this database";
        return nullptr;
    }
    SqliteDb db = OpenSqlite(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, error);
    if (!db)
        return nullptr;
    std::unique_ptr<ReportStore> store(new ReportStore(std::move(lock), std::move(db)));
    // If Prepare fails, the new store is destroyed here, and its Close finds no thread to join.
    if (!store->Prepare(error))
        return nullptr;
    // The thread gets a raw pointer; the destructor's join keeps the store alive until the loop
    // has returned.
    store->writer_ = std::thread([s = store.get()] { s->WriterLoop(); });
    return store;
}

ReportStore::ReportStore(UniqueFd lock, SqliteDb db) : lock_(std::move(lock)), db_(std::move(db)) {}

ReportStore::~ReportStore()
{
    Close();
}

bool ReportStore::Prepare(std::string& error)
{
    // WAL with synchronous=NORMAL: a commit survives a crash of this process; only a power loss may take back
    // the last commits. Readers (--stats) never block the writer.
    sqlite3_busy_timeout(db_.get(), 5000);
    if (!ExecSqlite(db_.get(), "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", error) ||
        !CreateReportSchema(db_.get(), error))
        return false;
    // IMMEDIATE takes the write lock when the transaction starts.
    begin_ = PrepareSqlite(db_.get(), "BEGIN IMMEDIATE;", error);
    commit_ = PrepareSqlite(db_.get(), "COMMIT;", error);
    rollback_ = PrepareSqlite(db_.get(), "ROLLBACK;", error);
    insert_ = PrepareSqlite(db_.get(), kInsert, error);
    return begin_ && commit_ && rollback_ && insert_;
}

void ReportStore::Submit(Report report, Done done)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!closing_) {
            queue_.push_back({std::move(report), std::move(done)});
            wake_.notify_one();
            return;
        }
    }
    // After Close, `done` runs here on the caller's thread with false, not on the writer thread.
    done(false);
}

void ReportStore::Close()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
        wake_.notify_one();
    }
    if (writer_.joinable())
        writer_.join();
}

bool ReportStore::Step(sqlite3_stmt* statement)
{
    int status = sqlite3_step(statement);
    // Resetting after every step lets the same prepared statement run again. Any result other than
    // SQLITE_DONE counts as failure, including a returned row.
    sqlite3_reset(statement);
    if (status == SQLITE_DONE)
        return true;
    std::fprintf(stderr, "vendor-server: report database: %s\n", sqlite3_errmsg(db_.get()));
    return false;
}

bool ReportStore::CommitBatch(const std::vector<Pending>& batch)
{
    if (!Step(begin_.get()))
        return false;
    sqlite3_stmt* insert = insert_.get();
    for (const Pending& pending : batch) {
        const Report& r = pending.report;
        std::string_view kind = ReportKindName(r.kind);
        sqlite3_bind_int64(insert, 1, r.receivedMs);
        sqlite3_bind_text(insert, 2, r.client.data(), static_cast<int>(r.client.size()), SQLITE_STATIC);
        sqlite3_bind_text(insert, 3, kind.data(), static_cast<int>(kind.size()), SQLITE_STATIC);
        BindBlob(insert, 4, r.name);
        BindBlob(insert, 5, r.ver);
        BindBlob(insert, 6, r.vlqa);
        BindBlob(insert, 7, r.path);
        BindBlob(insert, 8, r.plugin);
        BindBlob(insert, 9, r.pid);
        BindBlob(insert, 10, r.from);
        sqlite3_bind_blob64(insert, 11, r.target.data(), r.target.size(), SQLITE_STATIC);
        bool ok = Step(insert);
        // Clearing the bindings right after the step means no pointer into this report stays bound
        // for the next one.
        sqlite3_clear_bindings(insert);
        if (!ok) {
            // One failed insert rolls back the whole batch. With three reports queued and the
            // second failing, all three see false.
            Step(rollback_.get());
            return false;
        }
    }
    if (Step(commit_.get()))
        return true;
    Step(rollback_.get());
    return false;
}

void ReportStore::WriterLoop()
{
    std::vector<Pending> batch;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return closing_ || !queue_.empty(); });
            // While closing, any remaining reports are still committed; the loop returns only once
            // the queue is empty.
            if (queue_.empty())
                return; // closing, and nothing left to commit
            // batch is empty at this point, so the swap leaves queue_ empty and reuses the batch's
            // capacity.
            batch.swap(queue_);
        }
        bool stored = CommitBatch(batch);
        // Completions run outside mutex_, so a completion may call Submit without deadlocking.
        for (Pending& pending : batch)
            pending.done(stored);
        batch.clear();
    }
}

} // namespace tessaro::vendor
