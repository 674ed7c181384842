// Owned SQLite connection and statement handles.
#pragma once

#include <sqlite3.h>

#include <memory>
#include <string>

namespace tessaro::vendor {

struct SqliteCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using SqliteDb = std::unique_ptr<sqlite3, SqliteCloser>;
using SqliteStatement = std::unique_ptr<sqlite3_stmt, SqliteCloser>;

// Opens `path` with `flags`; on failure returns null and fills `error`.
SqliteDb OpenSqlite(const std::string& path, int flags, std::string& error);

// Runs SQL without results; on failure returns false and fills `error`.
bool ExecSqlite(sqlite3* db, const char* sql, std::string& error);

SqliteStatement PrepareSqlite(sqlite3* db, const char* sql, std::string& error);

} // namespace tessaro::vendor
