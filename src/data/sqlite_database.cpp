#include "data/sqlite_database.h"

#include <sqlite3.h>

#include <filesystem>
#include <memory>

namespace data {
namespace {

struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

Statement prepare(sqlite3* connection, const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(connection, sql.c_str(), static_cast<int>(sql.size()), &statement,
                           nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        return nullptr;
    }
    return Statement(statement);
}

bool bindTexts(sqlite3_stmt* statement, const std::vector<std::string>& values) {
    if (sqlite3_bind_parameter_count(statement) != static_cast<int>(values.size()))
        return false;
    for (size_t i = 0; i < values.size(); ++i)
        if (sqlite3_bind_text(statement, static_cast<int>(i) + 1, values[i].data(),
                              static_cast<int>(values[i].size()), SQLITE_TRANSIENT) != SQLITE_OK)
            return false;
    return true;
}

} // namespace

SqliteDatabase::~SqliteDatabase() {
    // Closing releases the file and its pages; nothing else holds the connection by then.
    if (connection_)
        sqlite3_close_v2(connection_);
}

bool SqliteDatabase::openKeyed(std::string& path, bool create, const std::string& password) {
    if (path.empty())
        path = ":memory:";
    std::error_code error;
    if (std::filesystem::exists(path, error))
        create = false;
    if (connection_) { // opening again replaces the earlier connection
        sqlite3_close_v2(connection_);
        connection_ = nullptr;
    }
    const int flags = create ? (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) : SQLITE_OPEN_READWRITE;
    if (sqlite3_open_v2(path.c_str(), &connection_, flags, nullptr) != SQLITE_OK)
        return false;
    // Another connection writing (a second program's indexer, a path being saved) is waited
    // for a while instead of failing at once.
    sqlite3_busy_timeout(connection_, busyTimeoutMs);
    // Without a password the file is opened unkeyed, and still checked by the first statement.
    if (!password.empty()) {
        const int size = static_cast<int>(password.size());
        if ((create && sqlite3_rekey(connection_, password.data(), size) != SQLITE_OK) ||
            sqlite3_key(connection_, password.data(), size) != SQLITE_OK)
            return false;
    }
    // The first statement that reads the file: a wrong key or a non-database fails here.
    // Writes are synced in full, so a save cut short by a crash or power loss leaves the old
    // row or the new one, never a damaged file.
    return execute("PRAGMA synchronous = FULL");
}

void SqliteDatabase::close() {
    if (connection_)
        sqlite3_close_v2(connection_);
    connection_ = nullptr;
}

std::string SqliteDatabase::lastErrorText() const {
    const char* message = sqlite3_errmsg(connection_);
    if (!message)
        return "获取信息失败！";
    const std::string text = message;
    return text == "not an error" ? std::string() : text;
}

bool SqliteDatabase::execute(const std::string& sql) {
    return sqlite3_exec(connection_, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool SqliteDatabase::executeBound(const std::string& sql, const std::vector<std::string>& values) {
    Statement statement = prepare(connection_, sql);
    if (!statement || !bindTexts(statement.get(), values))
        return false;
    int step;
    while ((step = sqlite3_step(statement.get())) == SQLITE_ROW) {
    }
    return step == SQLITE_DONE;
}

bool SqliteDatabase::recordExists(const std::string& table, const std::string& condition) {
    return recordExistsBound(table, condition, {});
}

bool SqliteDatabase::recordExistsBound(const std::string& table, const std::string& condition,
                                       const std::vector<std::string>& values) {
    Statement statement = prepare(connection_, "Select * From " + table + " Where " + condition);
    return statement && bindTexts(statement.get(), values) &&
           sqlite3_step(statement.get()) == SQLITE_ROW;
}

} // namespace data
