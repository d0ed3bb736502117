/*
 * Keeps a full-text index of atlas pages in SQLite: each file has one row in `files`, each page
 * with text has one row in `pages` and one in the fts4 table `page_terms` that shares its id, and
 * `reading` lists files whose reading was interrupted. Text is folded to letters and numbers and
 * stored as overlapping character pairs. A query is folded and paired the same way, so any run of
 * characters matches wherever it appears, whatever blanks or punctuation stand between them.
 * `openRepairing` must succeed before any other call. Each file's pages change inside one
 * transaction.
 */
#include "search/library_index.h"

#include "data/sqlite_query.h"
#include "util/text_fold.h"
#include "util/utf8.h"

#include <QChar>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

namespace search {
namespace {

// Only letters and numbers reach the index or a query, so a dash, blank or line break in the text
// never splits a match.
bool counts(char32_t c) {
    return QChar::isLetterOrNumber(c);
}

// `page_terms` rows take the id of their `pages` row, which is how a page's terms are found and
// deleted.
const char* const schema =
    "CREATE TABLE IF NOT EXISTS files (path TEXT PRIMARY KEY, code TEXT, title TEXT,"
    " size INTEGER, modified INTEGER, hash TEXT, pages INTEGER, text_pages INTEGER);"
    "CREATE TABLE IF NOT EXISTS pages (id INTEGER PRIMARY KEY, path TEXT, page INTEGER,"
    " text TEXT);"
    "CREATE INDEX IF NOT EXISTS pages_by_path ON pages (path);"
    "CREATE VIRTUAL TABLE IF NOT EXISTS page_terms USING fts4 (terms, tokenize=simple);"
    // Files being read now: one left here after a run made the indexer die.
    "CREATE TABLE IF NOT EXISTS reading (path TEXT PRIMARY KEY, size INTEGER, modified INTEGER,"
    " tries INTEGER);";

} // namespace

// Each code point goes through util::foldChar first; only what still counts is kept.
std::u32string foldForIndex(std::string_view text) {
    std::u32string folded;
    for (char32_t c : util::toCodePoints(text)) {
        c = util::foldChar(c);
        if (counts(c))
            folded += c;
    }
    return folded;
}

// Overlapping pairs separated by blanks, so the tokenizer sees each pair as one term: "梁板柱" gives
// "梁板 板柱". Fewer than two characters give an empty string, so such a page is not indexed. The
// reserve is only a size hint.
std::string pairTerms(std::string_view text) {
    const std::u32string folded = foldForIndex(text);
    std::string terms;
    if (folded.size() < 2)
        return terms;
    terms.reserve(folded.size() * 7);
    for (size_t i = 0; i + 1 < folded.size(); ++i) {
        if (i > 0)
            terms += ' ';
        util::appendUtf8(terms, folded[i]);
        util::appendUtf8(terms, folded[i + 1]);
    }
    return terms;
}

// Quoting makes the pairs a phrase, so they must stand consecutively and in order, that is, the
// folded query as one run. A query of fewer than two characters gives none.
std::optional<std::string> phraseQuery(std::string_view query) {
    const std::string terms = pairTerms(query);
    if (terms.empty())
        return std::nullopt;
    return "\"" + terms + "\"";
}

// `source` maps each folded position back to its code point in `all`. For text "12-34" and query
// "23", folded is "1234", source is [0,1,3,4], the needle starts at 1, and "2-3" is bracketed
// whole, dash included. With no match, the first `around * 2` code points are shown.
std::string snippet(std::string_view text, std::string_view query, size_t around) {
    const std::u32string all = util::toCodePoints(text);
    const std::u32string needle = foldForIndex(query);
    std::u32string folded;
    std::vector<size_t> source;
    for (size_t i = 0; i < all.size(); ++i) {
        const char32_t c = util::foldChar(all[i]);
        if (counts(c)) {
            folded += c;
            source.push_back(i);
        }
    }
    const size_t at = needle.empty() ? std::u32string::npos : folded.find(needle);
    if (at == std::u32string::npos)
        return util::toUtf8(std::u32string_view(all).substr(0, around * 2));
    // `around` code points are shown on each side, clipped to the text, and an ellipsis marks each
    // side that was cut.
    const size_t first = source[at], last = source[at + needle.size() - 1] + 1;
    const size_t from = first > around ? first - around : 0;
    const size_t to = std::min(all.size(), last + around);
    std::u32string shown = all.substr(from, first - from) + U"【" +
                           all.substr(first, last - first) + U"】" + all.substr(last, to - last);
    std::replace(shown.begin(), shown.end(), U'\n', U' ');
    return (from > 0 ? "…" : "") + util::toUtf8(shown) + (to < all.size() ? "…" : "");
}

// 64-bit FNV-1a over the file's bytes. A file that cannot be opened gives an empty string, which
// `sameContent` never accepts, so the file is read again.
std::string fileHash(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    std::uint64_t hash = 1469598103934665603ull;
    char buffer[1 << 16];
    // The last read fills only part of the buffer and fails, but `gcount` still counts those
    // bytes. The break ends the loop after them.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        for (std::streamsize i = 0; i < in.gcount(); ++i)
            hash = (hash ^ static_cast<unsigned char>(buffer[i])) * 1099511628211ull;
        if (!in)
            break;
    }
    char text[17];
    // Always sixteen hex digits, zero-padded.
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

// Every step must succeed. The schema's IF NOT EXISTS statements create the tables in a fresh file
// and leave an existing index as it is.
bool LibraryIndex::open(const std::string& path) {
    std::string file = path;
    // A cache that can be built again: a write-ahead log synced at checkpoints is enough, and
    // each file's transaction still lands whole or not at all.
    return database_.openKeyed(file, true, "") && database_.execute("PRAGMA journal_mode=WAL") &&
           database_.execute("PRAGMA synchronous=NORMAL") && database_.execute(schema);
}

// quick_check gives a single "ok" row for a sound file. Row 1 of the grid holds the column names,
// so a sound file gives exactly two rows.
bool LibraryIndex::intact() {
    data::SqliteQuery sql;
    sql.attach(database_);
    data::TextGrid grid;
    int rows = 0, columns = 0;
    return sql.queryToGrid("PRAGMA quick_check", grid, rows, columns) && rows == 2 &&
           grid.cell(2, 1) == "ok";
}

IndexOpening LibraryIndex::openRepairing(const std::string& path) {
    if (open(path) && intact())
        return IndexOpening::Opened;
    // Damaged (truncated, overwritten, or kept unreadable by a log left behind): set aside where
    // it can be looked at, and built again from the atlases.
    lastError_ = database_.lastErrorText();
    database_.close();
    std::error_code error;
    std::filesystem::rename(path, path + ".damaged", error);
    // The old file's companions are removed so the new database does not start with the damaged
    // one's log.
    for (const char* companion : {"-wal", "-shm", "-journal"})
        std::filesystem::remove(path + companion, error);
    return open(path) ? IndexOpening::Rebuilt : IndexOpening::Failed;
}

// Row 1 of the grid is the header. A failed query leaves `rows` at 0 and gives an empty list.
std::vector<LibraryIndex::Interrupted> LibraryIndex::interruptedFiles() {
    std::vector<Interrupted> files;
    data::SqliteQuery sql;
    sql.attach(database_);
    data::TextGrid grid;
    int rows = 0, columns = 0;
    sql.queryToGrid("select path, size, modified, tries from reading", grid, rows, columns);
    for (int row = 2; row <= rows; ++row) {
        Interrupted interrupted;
        interrupted.file.path = grid.cell(row, 1);
        interrupted.file.size = std::atoll(grid.cell(row, 2).c_str());
        interrupted.file.modified = std::atoll(grid.cell(row, 3).c_str());
        interrupted.tries = std::atoi(grid.cell(row, 4).c_str());
        files.push_back(std::move(interrupted));
    }
    return files;
}

// One row per path: a later mark replaces the count of tries.
bool LibraryIndex::markReading(const AtlasFile& file, int tries) {
    return database_.executeBound(
        "insert or replace into reading (path, size, modified, tries) values (?, ?, ?, ?)",
        {file.path, std::to_string(file.size), std::to_string(file.modified),
         std::to_string(tries)});
}

// A path with no row is no error.
bool LibraryIndex::markRead(const std::string& path) {
    return database_.executeBound("delete from reading where path=?", {path});
}

// A path whose existence cannot be checked is kept. Each file is removed in its own transaction,
// so a failure rolls back only that file. Terms go first because they are found through the
// `pages` ids deleted next.
int LibraryIndex::pruneMissing() {
    data::SqliteQuery sql;
    sql.attach(database_);
    data::TextGrid grid;
    int rows = 0, columns = 0;
    sql.queryToGrid("select path from files", grid, rows, columns);
    int pruned = 0;
    for (int row = 2; row <= rows; ++row) {
        const std::string& path = grid.cell(row, 1);
        std::error_code error;
        if (std::filesystem::exists(path, error) || error)
            continue;
        const bool removed =
            database_.execute("BEGIN IMMEDIATE") &&
            database_.executeBound(
                "delete from page_terms where rowid in (select id from pages where path=?)",
                {path}) &&
            database_.executeBound("delete from pages where path=?", {path}) &&
            database_.executeBound("delete from files where path=?", {path}) &&
            database_.execute("COMMIT");
        if (!removed)
            database_.execute("ROLLBACK");
        pruned += removed;
    }
    return pruned;
}

// Only an exact match of path, size and time counts. Any change in either means the hash is
// checked next.
bool LibraryIndex::isCurrent(const AtlasFile& file) {
    return database_.recordExistsBound(
        "files", "path=? and size=? and modified=?",
        {file.path, std::to_string(file.size), std::to_string(file.modified)});
}

// The same hash means the content is unchanged. Only size and time are brought up to date, so the
// next run finds the file current without hashing it.
bool LibraryIndex::sameContent(const AtlasFile& file) {
    if (file.hash.empty() ||
        !database_.recordExistsBound("files", "path=? and hash=?", {file.path, file.hash}))
        return false;
    // When the time cannot be written the file is simply read again.
    return database_.executeBound(
        "update files set size=?, modified=? where path=?",
        {std::to_string(file.size), std::to_string(file.modified), file.path});
}

// Page numbers are `i + 1` even when pages before them had no text, so they stay the PDF's page
// numbers. For three texts with an empty middle one, pages 1 and 3 are stored, with pages=3 and
// text_pages=2. The `files` row is written last, so a failure anywhere rolls back the whole file.
bool LibraryIndex::replaceFile(const AtlasFile& file, const std::vector<std::string>& pageTexts) {
    lastError_.clear();
    // Taken for writing at once: a second writer waits here, not half-way through the file.
    if (!database_.execute("BEGIN IMMEDIATE")) {
        lastError_ = database_.lastErrorText();
        return false;
    }
    int textPages = 0;
    bool ok = database_.executeBound(
                  "delete from page_terms where rowid in (select id from pages where path=?)",
                  {file.path}) &&
              database_.executeBound("delete from pages where path=?", {file.path});
    for (size_t i = 0; ok && i < pageTexts.size(); ++i) {
        const std::string terms = pairTerms(pageTexts[i]);
        if (terms.empty())
            continue; // a page without text (a scan, a blank)
        ++textPages;
        ok = database_.executeBound("insert into pages (path, page, text) values (?, ?, ?)",
                                    {file.path, std::to_string(i + 1), pageTexts[i]}) &&
             database_.executeBound(
                 "insert into page_terms (rowid, terms) values (last_insert_rowid(), ?)", {terms});
    }
    ok = ok && database_.executeBound(
                   "insert or replace into files (path, code, title, size, modified, hash, pages,"
                   " text_pages) values (?, ?, ?, ?, ?, ?, ?, ?)",
                   {file.path, file.code, file.title, std::to_string(file.size),
                    std::to_string(file.modified), file.hash, std::to_string(pageTexts.size()),
                    std::to_string(textPages)});
    if (ok && database_.execute("COMMIT"))
        return true;
    const std::string error = database_.lastErrorText(); // before the rollback clears it
    database_.execute("ROLLBACK");
    lastError_ = error;
    return false;
}

// With no texts, only a `files` row with pages=0 is left. It makes `isCurrent` true until the file
// changes, and it keeps the file off the list of scans.
bool LibraryIndex::recordUnreadable(const AtlasFile& file) {
    return replaceFile(file, {});
}

// `maxPages` caps matching pages, not atlases. Rows come sorted by code, path and page, and
// `byPath` groups them under each path's first appearance, so atlases keep that order. A query too
// short to pair returns only the scans.
SearchResults LibraryIndex::find(std::string_view query, size_t maxPages) {
    SearchResults results;
    data::SqliteQuery sql;
    sql.attach(database_);
    data::TextGrid grid;
    int rows = 0, columns = 0;
    if (const auto phrase = phraseQuery(query)) {
        // The first matches in the index's own order are taken before anything is joined or
        // sorted: a common word can stand on most pages of a library.
        sql.queryToGrid("select pages.path, pages.page, pages.text, files.code, files.title"
                        " from (select rowid as id from page_terms where terms match ? limit " +
                            std::to_string(maxPages) +
                            ") hits join pages on pages.id = hits.id"
                            " join files on files.path = pages.path"
                            " order by files.code, pages.path, pages.page",
                        grid, rows, columns, {*phrase});
        std::map<std::string, size_t> byPath;
        for (int row = 2; row <= rows; ++row) {
            const std::string& path = grid.cell(row, 1);
            auto [at, added] = byPath.emplace(path, results.atlases.size());
            if (added) {
                AtlasHits hits;
                hits.atlas.path = path;
                hits.atlas.code = grid.cell(row, 4);
                hits.atlas.title = grid.cell(row, 5);
                results.atlases.push_back(std::move(hits));
            }
            results.atlases[at->second].pages.push_back(
                {std::atoi(grid.cell(row, 2).c_str()), snippet(grid.cell(row, 3), query)});
        }
    }
    // Scans are files with pages of which none had two indexable characters.
    sql.queryToGrid("select path, code, title from files where pages > 0 and text_pages = 0"
                    " order by code",
                    grid, rows, columns);
    for (int row = 2; row <= rows; ++row)
        results.scans.push_back(
            {grid.cell(row, 1), grid.cell(row, 2), grid.cell(row, 3), 0, 0, {}});
    return results;
}

// Counts every `files` row, unreadable files included. Zero when the query fails.
int LibraryIndex::indexedFiles() {
    data::SqliteQuery sql;
    sql.attach(database_);
    data::TextGrid grid;
    int rows = 0, columns = 0;
    if (!sql.queryToGrid("select count(*) from files", grid, rows, columns) || rows < 2)
        return 0;
    return std::atoi(grid.cell(2, 1).c_str());
}

} // namespace search
