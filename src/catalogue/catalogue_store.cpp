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

// Every load asks for the rows of one parent or one category. Indexed copies of the two tables
// in the connection's temp schema (where plain table names resolve first) answer each of those
// statements without scanning the whole table. Each index is on the filtered column alone, so
// the rows reach the statement's own sorting in the same order as from the stored table.
void CatalogueStore::prepareIndexedCopies() {
    auto quoted = [](const std::string& name) { return "\"" + name + "\""; };
    catalogueDb_.execute("PRAGMA temp_store = MEMORY");
    if (catalogueDb_.execute("CREATE TEMP TABLE " + quoted(atlasTable_) +
                             " AS SELECT * FROM main." + quoted(atlasTable_)))
        catalogueDb_.execute("CREATE INDEX temp." + quoted(atlasTable_ + "_by_class") + " ON " +
                             quoted(atlasTable_) + "(ClassID)");
    if (catalogueDb_.execute("CREATE TEMP TABLE " + quoted(categoryTable_) +
                             " AS SELECT * FROM main." + quoted(categoryTable_)))
        catalogueDb_.execute("CREATE INDEX temp." + quoted(categoryTable_ + "_by_parent") +
                             " ON " + quoted(categoryTable_) + "(upsublibid)");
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
