#pragma once
// The edition's catalogue database: its categories and atlases as typed rows, and the paths
// recorded with the path editor.
#include "catalogue/atlas_standing.h"
#include "catalogue/edition.h"
#include "data/sqlite_database.h"
#include "data/sqlite_query.h"

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace catalogue {

struct CategoryRow {
    std::string id;
    std::string name;
};

struct AtlasRow {
    std::string id;
    std::string title;
    std::string code;
};

// How a category's sub-categories come: as the table stores them, or by name.
enum class CategoryOrder { Stored, ByName };

class CatalogueStore {
public:
    // Opens the edition's database beside the program, keyed with `password`, then loads the
    // top-level categories. Failures go to the trace, leave the categories empty and are told by
    // problem().
    void openCatalogue(const EditionProfile& profile, const std::string& programDir,
                       const std::string& password);
    // The library's words when the catalogue could not be opened or read; nothing when it was.
    const std::optional<std::string>& problem() const { return problem_; }
    const std::string& path() const { return path_; }
    // The library's words when a load of categories or atlases failed after a good open (the
    // tree is then incomplete); nothing when none did.
    const std::optional<std::string>& loadProblem() const { return loadProblem_; }

    const std::vector<CategoryRow>& topCategories() const { return topCategories_; }
    // The categories whose parent is `parentId`; none for an id that is no decimal integer.
    std::vector<CategoryRow> categoriesUnder(const std::string& parentId, CategoryOrder order);
    // The atlases of a category sorted by code2; none for an id that is no decimal integer.
    std::vector<AtlasRow> atlasesOf(const std::string& categoryId);

    // The paths recorded with the path editor, by atlas id; empty when there are none.
    std::unordered_map<std::string, std::string> loadSavedPaths();

    // What the optional status table says of atlases, by atlas id; empty for a catalogue
    // without that table.
    std::unordered_map<std::string, AtlasStanding> loadStandings();

    data::SqliteDatabase& database() { return catalogueDb_; }
    data::SqliteQuery& query() { return catalogueQuery_; }
    const std::string& atlasTable() const { return atlasTable_; }
    const std::string& categoryTable() const { return categoryTable_; }

private:
    void prepareIndexedCopies();
    void noteLoadFailure();

    // Destroyed in reverse: the query goes after the database it borrows from is closed, which
    // is harmless because the query never touches the connection when it is destroyed.
    data::SqliteQuery catalogueQuery_;
    data::SqliteDatabase catalogueDb_;
    std::string atlasTable_;
    std::string categoryTable_;
    std::vector<CategoryRow> topCategories_;
    std::string path_;
    std::optional<std::string> problem_;
    std::optional<std::string> loadProblem_;
};

} // namespace catalogue
