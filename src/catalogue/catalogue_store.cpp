#include "catalogue/catalogue_store.h"

#include "util/record_id.h"
#include "util/trace.h"

#include <algorithm>
#include <filesystem>

namespace catalogue {

void CatalogueStore::openCatalogue(const EditionProfile& profile, const std::string& programDir,
                                   const std::string& password) {
    atlasTable_ = profile.atlasTable;
    categoryTable_ = profile.categoryTable;
    std::string path = (std::filesystem::path(programDir) / profile.databaseFile).string();
    path_ = path;
    problem_.reset();
    loadProblem_.reset();
    const bool opened = catalogueDb_.openKeyed(path, false, password);
    if (!opened) {
        problem_ = catalogueDb_.lastErrorText();
        util::traceMessage("数据库连接失败！" + catalogueDb_.lastErrorText());
    }
    catalogueQuery_.attach(catalogueDb_);
    if (opened)
        prepareIndexedCopies();
    data::TextGrid grid;
    int rows = 0, columns = 0;
    topCategories_.clear();
    if (!catalogueQuery_.queryToGrid("select sublibid,sublibname from " + categoryTable_ +
                                         " where upsublibid=''",
                                     grid, rows, columns)) {
        if (!problem_)
            problem_ = catalogueDb_.lastErrorText();
        util::traceMessage("取表内容失败！" + catalogueDb_.lastErrorText());
    }
    for (int row = 2; row <= grid.rows(); ++row)
        topCategories_.push_back({grid.cell(row, 1), grid.cell(row, 2)});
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

std::unordered_map<std::string, AtlasStanding> CatalogueStore::loadStandings() {
    std::unordered_map<std::string, AtlasStanding> standings;
    if (problem_)
        return standings; // already told: nothing of the catalogue can be read
    data::TextGrid grid;
    int rows = 0, columns = 0;
    data::SqliteQuery query;
    query.attach(catalogueDb_);
    if (!query.queryToGrid("select id, status, replacedBy, since from main." +
                               std::string(atlasStatusTable),
                           grid, rows, columns)) {
        // Catalogues made before the table existed have none: they are all in force.
        const std::string error = catalogueDb_.lastErrorText();
        if (error.find("no such table") == std::string::npos)
            util::traceMessage("取图集状态失败！" + error);
        return standings;
    }
    for (int row = 2; row <= rows; ++row)
        if (!grid.cell(row, 1).empty())
            standings[grid.cell(row, 1)] =
                standingOf(grid.cell(row, 2), grid.cell(row, 3), grid.cell(row, 4));
    return standings;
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

void CatalogueStore::noteLoadFailure() {
    if (loadProblem_)
        return; // the first failure is told; the loads after it fail alike
    loadProblem_ = catalogueDb_.lastErrorText();
    util::traceMessage("取表内容失败！" + *loadProblem_);
}

// Ids are spliced into the statements as the integers they are checked to be: compared as the
// stored tables' columns compare an integer, whatever their declared types.
std::vector<CategoryRow> CatalogueStore::categoriesUnder(const std::string& parentId,
                                                         CategoryOrder order) {
    std::vector<CategoryRow> categories;
    if (!util::isDecimalId(parentId, util::Sign::Allowed))
        return categories;
    data::TextGrid grid;
    int rows = 0, columns = 0;
    catalogueQuery_.queryToGrid(
        "select sublibid,sublibname from " + categoryTable_ + " where upsublibid=" + parentId +
            (order == CategoryOrder::ByName ? " order by sublibname asc" : ""),
        grid, rows, columns);
    categories.reserve(static_cast<size_t>(std::max(grid.rows() - 1, 0)));
    for (int row = 2; row <= grid.rows(); ++row)
        categories.push_back({grid.cell(row, 1), grid.cell(row, 2)});
    return categories;
}

std::vector<AtlasRow> CatalogueStore::atlasesOf(const std::string& categoryId) {
    std::vector<AtlasRow> atlases;
    if (!util::isDecimalId(categoryId, util::Sign::Allowed))
        return atlases;
    data::TextGrid grid;
    int rows = 0, columns = 0;
    if (!catalogueQuery_.queryToGrid("select id,title,code from " + atlasTable_ +
                                         " where ClassID=" + categoryId + " order by code2",
                                     grid, rows, columns))
        noteLoadFailure();
    atlases.reserve(static_cast<size_t>(std::max(grid.rows() - 1, 0)));
    for (int row = 2; row <= grid.rows(); ++row)
        atlases.push_back({grid.cell(row, 1), grid.cell(row, 2), grid.cell(row, 3)});
    return atlases;
}

} // namespace catalogue
