#pragma once
// The catalogue as plain rows: categories and atlases in the order the tree shows them, each
// atlas with where its file is. Loaded by the catalogue tree; read by the tree's handlers and by
// the searches.
#include "catalogue/atlas_standing.h"

#include <string>
#include <vector>

namespace catalogue {

struct CatalogueEntry {
    enum class Kind { Category, Atlas };
    Kind kind = Kind::Category;
    int parent = -1; // the index of the category it lies in; -1 at the top
    int level = 1;   // a category's level; an atlas's is that of its category
    std::string id;
    std::string name;       // a category's name, an atlas's title
    std::string code;       // an atlas's code, as the catalogue writes it
    std::string path;       // where an atlas's file is; empty when nothing says
    AtlasStanding standing; // an atlas's: in force, withdrawn or replaced

    bool isAtlas() const { return kind == Kind::Atlas; }
    // Atlases of level-3 and level-4 categories are marked with whether a path is known.
    bool carriesMark() const { return isAtlas() && level >= 3; }
};

// An atlas's code and title ("16G101-1 混凝土结构施工图"); the file's name when `atlas` is null
// (a file the catalogue does not know).
std::string labelOf(const CatalogueEntry* atlas, const std::string& file);

class CatalogueModel {
public:
    const std::vector<CatalogueEntry>& entries() const { return entries_; }
    void append(CatalogueEntry entry) { entries_.push_back(std::move(entry)); }
    void reserve(size_t count) { entries_.reserve(count); }

    // The tree shows entry i as item firstItem + i.
    void setFirstItem(int item) { firstItem_ = item; }
    int itemOf(size_t index) const { return firstItem_ + static_cast<int>(index); }
    // The entry a tree item shows; null for an item that shows none.
    const CatalogueEntry* entryOfItem(int item) const;

    // The atlas whose file is `path` (the same file, however the path is written), else the
    // atlas whose code is the file's name; null when no atlas of the catalogue is either.
    const CatalogueEntry* atlasWithFile(const std::string& path) const;
    // An atlas's code and title ("16G101-1 混凝土结构施工图"); the file's name for a file
    // the catalogue does not know.
    std::string labelOfFile(const std::string& path) const;
    // The atlas whose code is `code`; null when the catalogue has none.
    const CatalogueEntry* atlasOfCode(const std::string& code) const;
    // The file the catalogue records for the atlas `code`; empty when it records none.
    std::string fileOfCode(const std::string& code) const;
    // The code of the atlas whose file is `path`; empty when no atlas has it.
    std::string codeOfFile(const std::string& path) const;

    // Sets the path of every entry of the atlas `atlasId`; returns their indexes.
    std::vector<size_t> setAtlasPath(const std::string& atlasId, const std::string& path);

private:
    std::vector<CatalogueEntry> entries_;
    int firstItem_ = 1;
};

} // namespace catalogue
