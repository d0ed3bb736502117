#include "catalogue/catalogue_store.h"

#include "util/trace.h"

#include <filesystem>

namespace catalogue {

bool isDecimalId(const std::string& id) {
    const size_t start = !id.empty() && id[0] == '-' ? 1 : 0;
    if (id.size() == start || id.size() > 40)
        return false;
    for (size_t i = start; i < id.size(); ++i)
        if (id[i] < '0' || id[i] > '9')
            return false;
    return true;
}

void CatalogueStore::openCatalogue(const EditionProfile& profile, const std::string& programDir,
                                   const std::string& password) {
    atlasTable_ = profile.atlasTable;
    categoryTable_ = profile.categoryTable;
    std::string path = (std::filesystem::path(programDir) / profile.databaseFile).string();
    const bool opened = catalogueDb_.openKeyed(path, false, password);
    if (!opened)
        util::traceMessage("数据库连接失败！" + catalogueDb_.lastErrorText());
    catalogueQuery_.attach(catalogueDb_);
    if (opened)
        prepareIndexedCopies();
    loadTopCategories();
}

std::unordered_map<std::string, std::string> CatalogueStore::loadSavedPaths() {
    std::unordered_map<std::string, std::string> paths;
    data::TextGrid grid;
    int rows = 0, columns = 0;
    // A separate query object: the loads' grids and pump stay as they are.
    data::SqliteQuery query;
    query.attach(catalogueDb_);
    if (!query.queryToGrid("select id, path from main.Filepath", grid, rows, columns))
        return paths;
    for (int row = 2; row <= rows; ++row)
        if (!grid.cell(row, 1).empty() && !grid.cell(row, 2).empty())
            paths[grid.cell(row, 1)] = grid.cell(row, 2); // the last row of an id counts
    return paths;
}

// Every load asks for the rows of one parent or one category. Indexed copies of the two tables
// in the connection's temp schema (where plain table names resolve first) answer each statement
// from one index range instead of a scan and a sort. Each index carries the stored row order
// ("folivane_seq") right after the filtered and sorted columns, so rows come in exactly the
// order the stored table gives them, ties included; and it covers the selected columns, so the
// copies' rows are never visited.
void CatalogueStore::prepareIndexedCopies() {
    auto quoted = [](const std::string& name) { return "\"" + name + "\""; };
    auto copy = [&](const std::string& table, const std::string& indexName,
                    const std::string& columns) {
        if (catalogueDb_.execute("CREATE TEMP TABLE " + quoted(table) +
                                 " AS SELECT rowid AS folivane_seq, * FROM main." +
                                 quoted(table)) &&
            !catalogueDb_.execute("CREATE INDEX temp." + quoted(indexName) + " ON " +
                                  quoted(table) + "(" + columns + ")"))
            catalogueDb_.execute("DROP TABLE temp." +
                                 quoted(table)); // columns missing: use the stored table
    };
    catalogueDb_.execute("PRAGMA temp_store = MEMORY");
    copy(atlasTable_, atlasTable_ + "_by_class", "ClassID, code2, folivane_seq, id, title, code");
    copy(categoryTable_, categoryTable_ + "_by_parent",
         "upsublibid, folivane_seq, sublibid, sublibname");
}

void CatalogueStore::loadTopCategories() {
    int rows = 0, columns = 0;
    if (!catalogueQuery_.queryToGrid("select sublibid,sublibname from " + categoryTable_ +
                                         " where upsublibid=''",
                                     topCategoryGrid_, rows, columns))
        util::traceMessage("取表内容失败！" + catalogueDb_.lastErrorText());
}

void CatalogueStore::loadCategories(data::TextGrid& grid, const std::string& parentId,
                                    const char* tail) {
    grid.clear();
    if (!isDecimalId(parentId))
        return; // such an id would not make a valid statement
    int rows = 0, columns = 0;
    catalogueQuery_.queryToGrid("select sublibid,sublibname from " + categoryTable_ +
                                    " where upsublibid=" + parentId + tail,
                                grid, rows, columns);
}

void CatalogueStore::loadLevel2Categories(const std::string& parentId) {
    loadCategories(level2CategoryGrid_, parentId, "  ");
}

void CatalogueStore::loadLevel3Categories(const std::string& parentId) {
    loadCategories(level3CategoryGrid_, parentId, " ");
}

void CatalogueStore::loadLevel4Categories(const std::string& parentId) {
    loadCategories(level4CategoryGrid_, parentId, " order by sublibname asc");
}

int CatalogueStore::loadAtlases(const std::string& categoryId) {
    if (!isDecimalId(categoryId)) {
        atlasGrid_.clear();
        return 0;
    }
    lastAtlasQuery_ = "select id,title,code from " + atlasTable_ + " where ClassID=" + categoryId +
                      " order by code2";
    int rows = 0, columns = 0;
    catalogueQuery_.queryToGrid(lastAtlasQuery_, atlasGrid_, rows, columns);
    return rows;
}

} // namespace catalogue
