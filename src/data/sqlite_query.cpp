/*
 * Converts a statement's result into a TextGrid. attach borrows the handle of an opened
 * SqliteDatabase, which keeps owning and closing it, so attach must come first and the database
 * must stay open while queries run. queryToGrid prepares, binds and steps every row into one flat
 * list headed by the column names, and moves that list into the grid only once stepping has
 * finished without error. PumpThrottle rations calls to the pump set by setPump.
 */
#include "data/sqlite_query.h"

#include <sqlite3.h>

#include <chrono>
#include <memory>

namespace data {
namespace {
struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

// Pumping after every cell would cost more than the load; every few milliseconds is enough.
class PumpThrottle {
public:
    explicit PumpThrottle(const SqliteQuery::Pump& pump) : pump_(pump) {}
    void tick() {
        // The clock is read only once every 4096 cells, and the pump runs only if 30 ms have
        // passed since the last call: a 1000-row, 8-column result (8000 cells) reads the clock
        // once.
        if (!pump_ || ++count_ % 4096 != 0)
            return;
        const auto now = std::chrono::steady_clock::now();
        if (now - last_ >= std::chrono::milliseconds(30)) {
            pump_();
            last_ = now;
        }
    }

private:
    const SqliteQuery::Pump& pump_;
    unsigned count_ = 0;
    std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};
} // namespace

bool SqliteQuery::attach(const SqliteDatabase& database) {
    connection_ = database.connectionHandle();
    return sqlite3_errcode(connection_) != SQLITE_NOMEM;
}

bool SqliteQuery::queryToGrid(const std::string& sql, TextGrid& grid, int& rowCount,
                              int& columnCount, const std::vector<std::string>& bound) {
    grid.clear();
    rowCount = 0;
    columnCount = 0;
    if (!connection_)
        return false;
    sqlite3_stmt* raw = nullptr;
    // Only the first statement in `sql` is compiled; any text after it is ignored.
    if (sqlite3_prepare_v2(connection_, sql.c_str(), static_cast<int>(sql.size()), &raw, nullptr) !=
        SQLITE_OK) {
        sqlite3_finalize(raw);
        return false;
    }
    std::unique_ptr<sqlite3_stmt, StatementFinalizer> statement(raw);
    if (!statement) // blank or comment-only text: a statement that gives nothing
        return true;
    // More values than placeholders fails the bind and so the whole call; placeholders left
    // without a value read as NULL.
    for (size_t i = 0; i < bound.size(); ++i)
        if (sqlite3_bind_text(raw, static_cast<int>(i) + 1, bound[i].data(),
                              static_cast<int>(bound[i].size()), SQLITE_TRANSIENT) != SQLITE_OK)
            return false;

    const int columns = sqlite3_column_count(raw);
    // Row 1 holds the column names; the rows follow.
    std::vector<std::string> cells;
    for (int c = 0; c < columns; ++c) {
        const char* name = sqlite3_column_name(raw, c);
        cells.emplace_back(name ? name : "");
    }
    PumpThrottle throttle(pump_);
    int rows = 0;
    int step;
    while ((step = sqlite3_step(raw)) == SQLITE_ROW) {
        for (int c = 0; c < columns; ++c) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(raw, c));
            if (text)
                cells.emplace_back(text, static_cast<size_t>(sqlite3_column_bytes(raw, c)));
            else
                cells.emplace_back(); // NULL reads as empty text
            throttle.tick();
        }
        ++rows;
    }
    // A step error drops the cells read so far; grid and counts stay as cleared at the start.
    if (step != SQLITE_DONE)
        return false;
    // No rows gives an empty grid, headers dropped; a statement without columns, an UPDATE say,
    // has already run by now.
    if (rows == 0 || columns == 0)
        return true;

    // 2 rows of 3 columns: 9 cells in all, a 3 by 3 grid with rowCount 3.
    grid = TextGrid(rows + 1, columns, std::move(cells));
    rowCount = rows + 1;
    columnCount = columns;
    return true;
}

} // namespace data
