#pragma once
// The edition's catalogue database and the five loads through which the tree reads categories
// and atlases. Each load fills its own grid; row 1 of a grid holds the column names.
#include "catalogue/edition.h"
#include "data/sqlite_database.h"
#include "data/sqlite_query.h"
#include "data/text_grid.h"

#include <string>
#include <unordered_map>

namespace catalogue {

class CatalogueStore {
public:
    // Opens the edition's database beside the program, keyed with `password`, then loads the
    // top-level categories. Failures go to the trace and leave the grids empty.
    void openCatalogue(const EditionProfile& profile, const std::string& programDir,
                       const std::string& password);

    void loadTopCategories();
    void loadLevel2Categories(const std::string& parentId);
    void loadLevel3Categories(const std::string& parentId);
    void loadLevel4Categories(const std::string& parentId);
    // Atlases of a category sorted by code2; returns the grid's row count, header included, or 0.
    int loadAtlases(const std::string& categoryId);

    const data::TextGrid& topCategories() const { return topCategoryGrid_; }
    const data::TextGrid& level2Categories() const { return level2CategoryGrid_; }
    const data::TextGrid& level3Categories() const { return level3CategoryGrid_; }
    const data::TextGrid& level4Categories() const { return level4CategoryGrid_; }
    const data::TextGrid& atlases() const { return atlasGrid_; }

    // The paths recorded with the path editor, by atlas id; empty when there are none.
    std::unordered_map<std::string, std::string> loadSavedPaths();

    data::SqliteDatabase& database() { return catalogueDb_; }
    data::SqliteQuery& query() { return catalogueQuery_; }
    const std::string& atlasTable() const { return atlasTable_; }
    const std::string& categoryTable() const { return categoryTable_; }

private:
    void loadCategories(data::TextGrid& grid, const std::string& parentId, const char* tail);
    void prepareIndexedCopies();

    // Destroyed in reverse: the query goes after the database it borrows from is closed, which
    // is harmless because the query never touches the connection when it is destroyed.
    data::SqliteQuery catalogueQuery_;
    data::SqliteDatabase catalogueDb_;
    std::string atlasTable_;
    std::string categoryTable_;
    std::string lastAtlasQuery_;
    data::TextGrid topCategoryGrid_;
    data::TextGrid level2CategoryGrid_;
    data::TextGrid level3CategoryGrid_;
    data::TextGrid level4CategoryGrid_;
    data::TextGrid atlasGrid_;
};

// Whether an id may be spliced into a statement: a decimal integer, optionally negative.
bool isDecimalId(const std::string& id);

} // namespace catalogue
