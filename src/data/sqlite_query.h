#pragma once
// Runs SELECT statements on a borrowed connection and hands the result back as a text grid.
#include "data/sqlite_database.h"
#include "data/text_grid.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

struct sqlite3;

namespace data {

class SqliteQuery {
public:
    // Called now and then while a large result is converted, so a window can stay responsive.
    using Pump = std::function<void()>;

    // Borrows the database's connection (so it must come after the database is opened).
    // False when the connection is missing or out of memory.
    bool attach(const SqliteDatabase& database);
    // Fills `grid` with the column names and the rows of `sql`; an empty grid when no row
    // matched. False, with an empty grid and zero counts, when the statement fails.
    // `bound` gives the statement's `?` placeholders their values, as texts.
    bool queryToGrid(const std::string& sql, TextGrid& grid, int& rowCount, int& columnCount,
                     const std::vector<std::string>& bound = {});
    void setPump(Pump pump) { pump_ = std::move(pump); }
    Pump takePump() { return std::exchange(pump_, nullptr); }

private:
    sqlite3* connection_ = nullptr;
    Pump pump_;
};

} // namespace data
