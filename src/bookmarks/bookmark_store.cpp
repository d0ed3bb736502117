/*
 * Keeps the reader's bookmarks in a SQLite file and mirrors them in list_, which the constructor
 * fills once from the table in position order. put, remove and merge change list_ first and then
 * queue a copy of the whole list to writer_, whose write replaces every row in one transaction.
 * Write failures land in problem_ under problemMutex_, because write runs on the writer's thread
 * while problem() is read from the window's. sync waits for the queued writes and reports whether
 * any failed.
 */
#include "bookmarks/bookmark_store.h"

#include "data/sqlite_database.h"
#include "data/sqlite_query.h"
#include "util/trace.h"

#include <cstdlib>
#include <filesystem>

namespace bookmarks {
namespace {

constexpr const char* schema =
    "create table if not exists bookmarks (position integer primary key, atlas_code text, "
    "atlas_file text, page integer, marked text, note text)";

// A failure to create the folder is ignored on purpose, since opening the file then fails and is
// reported. The schema statement is harmless to run on every open because of "if not exists".
bool openStore(data::SqliteDatabase& database, std::string path) {
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    return database.openKeyed(path, true, "") && database.execute(schema);
}

} // namespace

std::string BookmarkStore::defaultFile() {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    // An empty variable counts as unset. With XDG_DATA_HOME="/d" the result is
    // "/d/folivane/bookmarks.db". With it unset and HOME="/h" the result is
    // "/h/.local/share/folivane/bookmarks.db". With neither set it is "./folivane/bookmarks.db".
    const std::string base = dataHome && *dataHome ? std::string(dataHome)
                             : home && *home       ? std::string(home) + "/.local/share"
                                                   : std::string(".");
    return base + "/folivane/bookmarks.db";
}

BookmarkStore::BookmarkStore(std::string path) : path_(std::move(path)) {
    data::SqliteDatabase database;
    data::SqliteQuery query;
    data::TextGrid grid;
    int rows = 0, columns = 0;
    if (!openStore(database, path_) || !query.attach(database) ||
        !query.queryToGrid("select atlas_code, atlas_file, page, marked, note from bookmarks "
                           "order by position",
                           grid, rows, columns)) {
        problem_ = "书签文件无法读取：" + path_ + "（" + database.lastErrorText() + "）";
        util::traceMessage(problem_);
        return;
    }
    // Grid row 1 is skipped, as in the store's other loaders. std::atoi turns unreadable text into
    // 0, so a row whose page reads "abc" fails the page >= 1 test and is dropped instead of
    // loaded.
    for (int row = 2; row <= grid.rows(); ++row) {
        Bookmark mark{grid.cell(row, 1), grid.cell(row, 2), std::atoi(grid.cell(row, 3).c_str()),
                      grid.cell(row, 5), grid.cell(row, 4)};
        if (mark.page >= 1)
            list_.push_back(std::move(mark));
    }
}

BookmarkStore::~BookmarkStore() = default;

void BookmarkStore::put(Bookmark mark) {
    putBookmark(list_, std::move(mark));
    scheduleWrite();
}

bool BookmarkStore::remove(const Bookmark& mark) {
    const bool removed = removeBookmark(list_, mark);
    if (removed)
        scheduleWrite();
    return removed;
}

int BookmarkStore::merge(const std::vector<Bookmark>& incoming) {
    const int added = mergeBookmarks(list_, incoming);
    if (added > 0)
        scheduleWrite();
    return added;
}

void BookmarkStore::scheduleWrite() {
    // The list is captured by value, so the write works on a snapshot, and later edits on the
    // window's thread never race with it.
    writer_.post([this, list = list_] { write(list); });
}

void BookmarkStore::write(std::vector<Bookmark> list) {
    // The whole list in one transaction: a few hundred rows at most, and never half written.
    data::SqliteDatabase database;
    // "begin immediate" takes the write lock before the delete. Numbering rows by list index makes
    // the loader's "order by position" give back the same order.
    bool ok = openStore(database, path_) && database.execute("begin immediate") &&
              database.execute("delete from bookmarks");
    for (size_t i = 0; ok && i < list.size(); ++i) {
        const Bookmark& mark = list[i];
        ok = database.executeBound("insert into bookmarks (position, atlas_code, atlas_file, page, "
                                   "marked, note) values (?, ?, ?, ?, ?, ?)",
                                   {std::to_string(i), mark.atlasCode, mark.atlasFile,
                                    std::to_string(mark.page), mark.marked, mark.note});
    }
    ok = ok && database.execute("commit");
    if (!ok) {
        const std::string why = "书签没有保存：" + path_ + "（" + database.lastErrorText() + "）";
        util::traceMessage(why);
        std::lock_guard lock(problemMutex_);
        problem_ = why;
    }
}

bool BookmarkStore::sync() {
    // The empty task is queued behind every earlier write, so once it has run, those writes have
    // been tried.
    writer_.postAndWait([] {});
    return problem().empty();
}

std::string BookmarkStore::problem() const {
    std::lock_guard lock(problemMutex_);
    return problem_;
}

} // namespace bookmarks
