/*
 * Wraps SQLite open, exec and prepare so that each handle is owned by a unique_ptr and each
 * failure becomes text in `error`.
 */
#include "server/sqlite_handle.h"

namespace tessaro::vendor {

SqliteDb OpenSqlite(const std::string& path, int flags, std::string& error)
{
    sqlite3* raw = nullptr;
    int status = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
    // The handle is owned before the status check because SQLite may hand back a connection even
    // when opening fails; returning null then closes it.
    SqliteDb db(raw);
    if (status != SQLITE_OK) {
        error = path + ": " + (raw ? sqlite3_errmsg(raw) : sqlite3_errstr(status));
        return nullptr;
    }
    return db;
}

bool ExecSqlite(sqlite3* db, const char* sql, std::string& error)
{
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    error = message ? message : sqlite3_errmsg(db);
    sqlite3_free(message);
    return false;
}

SqliteStatement PrepareSqlite(sqlite3* db, const char* sql, std::string& error)
{
    sqlite3_stmt* raw = nullptr;
    // Length -1 makes SQLite read the SQL up to its NUL; the persistent flag marks the statement
    // as one that will be reused many times.
    if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &raw, nullptr) != SQLITE_OK) {
        error = sqlite3_errmsg(db);
        return nullptr;
    }
    return SqliteStatement(raw);
}

} // namespace tessaro::vendor
