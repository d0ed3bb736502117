// Building the catalogue tree against its floor: reading the category table, the atlas table and
// the location workbook once each. Prints the ratio at three catalogue sizes.
#include "catalogue/atlas_search.h"
#include "catalogue/catalogue_tree.h"
#include "data/sqlite_query.h"
#include "data/workbook_file.h"
#include "fixtures/fixtures.h"
#include "timing.h"

#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using bench::median;

// The same key is passed to the fixture writer in makeCatalogue and to both timed openings,
// floorTime and buildTime.
const std::string key = "Fv3-Atlas#2026qZ";
const auto& power = catalogue::profileOf(catalogue::Edition::Power);

// Turns a steady_clock duration into seconds as a double; callers multiply by 1e3 where they want
// milliseconds.
double seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// `atlases` atlases in atlases/10 categories over four levels; a workbook row for every atlas.
void makeCatalogue(const std::string& folder, int atlases) {
    // Worked sizes: 1,000 atlases give 100 categories with levels of 5, 5 and 25 ids, and ids 36
    // to 100 at level four; 10,000 give 1,000 categories with levels of 10, 50 and 250.
    const int categories = atlases / 10;
    const int level1 = std::max(5, categories / 100), level2 = categories / 20,
              level3 = categories / 4;
    std::string sql =
        "create table dongli_cate (sublibid integer, sublibname text, upsublibid text);"
        "create table dongli (id integer, title text, code text, ClassID integer, code2 text);"
        "begin;";
    for (int id = 1; id <= categories; ++id) {
        std::string parent;
        // Each id's parent is an id from the level above, e.g. at 10,000 atlases id 400 gets
        // 10+50+1+400%250 = 211, inside level three's 61..310; level-one ids keep an empty parent
        // and are the roots.
        if (id > level1 + level2 + level3)
            parent = std::to_string(level1 + level2 + 1 + id % level3);
        else if (id > level1 + level2)
            parent = std::to_string(level1 + 1 + id % level2);
        else if (id > level1)
            parent = std::to_string(1 + id % level1);
        // Names are shuffled against ids, e.g. with 100 categories id 1 is named with 7919 % 100 =
        // 19.
        sql += "insert into dongli_cate values(" + std::to_string(id) + ",'分类" +
               std::to_string((id * 7919) % categories) + "','" + parent + "');";
    }
    // A JSON array of rows whose header row comes first; each atlas appends ",[...]" and the
    // closing "]" is added when the sheet is written.
    std::string rows = R"([["id","图集所在文件夹","文件名"])";
    for (int i = 0; i < atlases; ++i) {
        const std::string id = std::to_string(100000 + i);
        // The code is (i % 97) "G" id, so atlas 5 gets "5G100005", the first text searchRow types;
        // ClassID 1 + (i*31) % categories always names an existing category.
        sql += "insert into dongli values(" + id + ",'图集标题" + id + "','" +
               std::to_string(i % 97) + "G" + id + "'," +
               std::to_string(1 + (i * 31) % categories) + ",'" + std::to_string((i * 7) % 1000) +
               "');";
        rows += ",[" + id + R"(,"D:/图集/分册",")" + id + R"(.pdf"])";
    }
    // Every insert since "begin;" runs in one transaction.
    sql += "commit;";
    fixtures::writeCatalogue(folder + "/dongli.dll", key, sql);
    fixtures::writeSheet1(folder + "/动力.xls", rows + "]");
}

// The floor: the category table, the atlas table and Sheet1 are each read once with no tree built;
// the results are not used, and closing is not timed because the return value is computed before
// the locals are destroyed.
double floorTime(const std::string& folder) {
    const auto start = std::chrono::steady_clock::now();
    data::SqliteDatabase db;
    std::string path = folder + "/dongli.dll";
    db.openKeyed(path, false, key);
    data::SqliteQuery query;
    query.attach(db);
    data::TextGrid grid;
    int rows = 0, columns = 0;
    query.queryToGrid("select sublibid,sublibname,upsublibid from dongli_cate", grid, rows,
                      columns);
    query.queryToGrid("select id,title,code,ClassID,code2 from dongli", grid, rows, columns);
    data::WorkbookConnection connection;
    connection.openExcelWorkbook(folder + "/动力.xls");
    connection.readSheet("Sheet1");
    return seconds(std::chrono::steady_clock::now() - start);
}

// Opens, reads and builds the whole tree into a fresh adapter; the item count is read after the
// clock stops, so counting is not timed.
double buildTime(const std::string& folder, int& items) {
    const auto start = std::chrono::steady_clock::now();
    catalogue::CatalogueStore store;
    catalogue::AtlasLocation location;
    ui::TreeAdapter adapter;
    catalogue::addCatalogueColumns(adapter);
    catalogue::openCatalogueAndWorkbook(store, location, &power, folder, key);
    catalogue::buildCatalogueTree(store, location, &adapter);
    const double elapsed = seconds(std::chrono::steady_clock::now() - start);
    items = adapter.itemCount();
    return elapsed;
}

// Typing into the search box: per keystroke, the matches found and their tree built (what the
// box does before the view shows it), against the floor of one pass over every code and title
// looking for the typed text.
void searchRow(const std::string& folder) {
    catalogue::CatalogueStore store;
    catalogue::AtlasLocation location;
    ui::TreeAdapter tree, results;
    catalogue::addCatalogueColumns(tree);
    catalogue::addCatalogueColumns(results);
    catalogue::openCatalogueAndWorkbook(store, location, &power, folder, key);
    const auto model = catalogue::buildCatalogueTree(store, location, &tree);
    catalogue::AtlasSearchIndex index;
    // Only the index build is timed here; opening and building the tree before it are not.
    auto start = std::chrono::steady_clock::now();
    index.build(model);
    const double indexMs = seconds(std::chrono::steady_clock::now() - start) * 1e3;

    std::vector<std::pair<std::string, std::string>> texts; // code and title of every atlas
    for (const catalogue::CatalogueEntry& entry : model.entries())
        if (entry.isAtlas())
            texts.emplace_back(entry.code, entry.name);

    std::vector<double> keystrokes, floors;
    size_t lastFound = 0;
    // The second text is the title prefix from makeCatalogue followed by 14999, which at 50,000
    // atlases the floor's pass finds in the titles of ids 149990 to 149999.
    for (const std::string& typed : {std::string("5G100005"), std::string("图集标题14999")}) {
        // One keystroke at a time (a Chinese word arrives from the input method whole).
        std::vector<std::string> prefixes;
        // A set high bit marks a multi-byte UTF-8 lead byte; such text is stepped by whole words,
        // as byte-by-byte prefixes would split characters.
        if (typed[0] & 0x80)
            prefixes = {"图集",        "图集标题",     "图集标题1", "图集标题14",
                        "图集标题149", "图集标题1499", typed};
        else
            for (size_t n = 1; n <= typed.size(); ++n)
                prefixes.push_back(typed.substr(0, n));
        for (const std::string& prefix : prefixes) {
            start = std::chrono::steady_clock::now();
            // A keystroke's time covers both the index lookup and building the results tree.
            const auto matched = index.find(prefix);
            const auto found = catalogue::buildSearchResults(tree, matched, results);
            keystrokes.push_back(seconds(std::chrono::steady_clock::now() - start) * 1e3);

            // Set outside the timed span; after the loop it holds the count for the whole second
            // typed text.
            lastFound = found.size();
            start = std::chrono::steady_clock::now();
            size_t hits = 0;
            // The floor counts substring hits in every code and title, a bool added as 0 or 1.
            for (const auto& [atlasCode, atlasTitle] : texts)
                hits += atlasCode.find(prefix) != std::string::npos ||
                        atlasTitle.find(prefix) != std::string::npos;
            floors.push_back(seconds(std::chrono::steady_clock::now() - start) * 1e3);
            if (hits == size_t(-1))
                std::puts(""); // keeps the pass from being optimised away
        }
    }
    std::printf("search at %zu atlases: index built in %.1f ms; per keystroke median %.2f ms "
                "(max %.2f), floor of one pass %.2f ms, ratio %.2f; last query found %zu\n",
                texts.size(), indexMs, median(keystrokes),
                *std::max_element(keystrokes.begin(), keystrokes.end()), median(floors),
                median(keystrokes) / median(floors), lastFound);
}

} // namespace

int main() {
    // Set before the first workbook is opened by any row.
    data::setWorkbookReaderPath(FOLIVANE_BINARY_DIR "/bin/folivane-workbook-reader");
    std::printf("%10s %10s %12s %12s %8s\n", "atlases", "items", "floor ms", "build ms", "ratio");
    for (int atlases : {1000, 10000, 50000}) {
        // A fresh folder for each size, removed when dir leaves scope at the end of the iteration.
        QTemporaryDir dir;
        const std::string folder = dir.path().toStdString();
        makeCatalogue(folder, atlases);
        // Best of five, measured in turns so that both see the same machine state.
        double floorBest = 1e9, buildBest = 1e9;
        int items = 0;
        for (int round = 0; round < 5; ++round) {
            floorBest = std::min(floorBest, floorTime(folder));
            // items is overwritten each round; the last round's count is printed.
            buildBest = std::min(buildBest, buildTime(folder, items));
        }
        std::printf("%10d %10d %12.1f %12.1f %8.2f\n", atlases, items, floorBest * 1e3,
                    buildBest * 1e3, buildBest / floorBest);
        // Search is measured only at the largest size, from the folder already made, before it is
        // removed.
        if (atlases == 50000)
            searchRow(folder);
    }
    return 0;
}
