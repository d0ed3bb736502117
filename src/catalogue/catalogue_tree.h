#pragma once
// The category and atlas tree, built once from the catalogue database and the location workbook.
#include "catalogue/atlas_location.h"
#include "catalogue/atlas_status.h"
#include "catalogue/catalogue_model.h"
#include "catalogue/catalogue_store.h"
#include "ui/tree_adapter.h"

#include <string>

namespace catalogue {

// The adapter's columns, in the order they are added.
// "bookstate" came last: the columns before it keep their places.
inline constexpr const char* catalogueColumns[] = {
    "cate1", "cateid", "bookcode", "bookname", "bookfile", "booktotal", "bookid", "bookstate"};
inline constexpr int deepestLevel = 4;

// Adds those columns to an adapter, in order, and has it speak what a row shows.
void addCatalogueColumns(ui::TreeAdapter& adapter);

// Loads the catalogue, and with `adapter` shows it as a tree: level-1 categories at the top;
// under every category first its atlases (sorted by code2), then its sub-categories, each
// followed by its own content. Atlases of level-3 and level-4 categories carry "[√]" or "[×]"
// before their code: whether the workbook gives a path. An atlas no longer in force carries
// "已废止" or "已替代" after its code.
CatalogueModel buildCatalogueTree(CatalogueStore& store, AtlasLocation& location,
                                  ui::TreeAdapter* adapter);

// Opens the edition's catalogue database in `catalogueDir` (and loads its top categories) and its
// location workbook in `workbookDir`, the two side by side. No profile: neither is opened.
void openCatalogueAndWorkbook(CatalogueStore& store, AtlasLocation& location,
                              const EditionProfile* profile, const std::string& catalogueDir,
                              const std::string& workbookDir, const std::string& password);
// Both in one folder (the portable layout).
void openCatalogueAndWorkbook(CatalogueStore& store, AtlasLocation& location,
                              const EditionProfile* profile, const std::string& programDir,
                              const std::string& password);

std::string presentMark(const std::string& path);
// An atlas's code as the tree shows it: with its mark, where it carries one.
std::string shownCode(const CatalogueEntry& atlas);

// After a path was saved for an atlas: its entries and items show the path now in effect, and
// their mark.
void refreshAtlasItems(CatalogueModel& model, ui::TreeAdapter* adapter, AtlasLocation& location,
                       const std::string& atlasId);

} // namespace catalogue
