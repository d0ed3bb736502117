#pragma once
// One connection to an encrypted SQLite (SQLCipher) database.
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace data {

class SqliteDatabase {
public:
    static constexpr int busyTimeoutMs = 5000;

    SqliteDatabase() = default;
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    // Opens `path` read-write (creating it when `create` and it does not exist) and keys it with
    // `password`. An empty path opens a private in-memory database and becomes ":memory:".
    // A wrong key or a file that is no database fails here, at the first statement that reads it.
    bool openKeyed(std::string& path, bool create, const std::string& password);
    // Lets the connection go; a later open starts afresh.
    void close();
    // The library's message for the last failure; empty after a success.
    std::string lastErrorText() const;
    bool execute(const std::string& sql);
    // Runs one statement with its `?` placeholders bound to `values` as texts.
    bool executeBound(const std::string& sql, const std::vector<std::string>& values);
    // Whether "Select * From <table> Where <condition>" gives at least one row; false on errors.
    bool recordExists(const std::string& table, const std::string& condition);
    // The same test with the condition's `?` placeholders bound to `values`.
    bool recordExistsBound(const std::string& table, const std::string& condition,
                           const std::vector<std::string>& values);
    sqlite3* connectionHandle() const { return connection_; }

private:
    sqlite3* connection_ = nullptr;
};

} // namespace data
