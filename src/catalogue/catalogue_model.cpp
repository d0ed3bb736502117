/*
 * Looks up catalogue entries by tree item, file path or code, and updates an atlas's path. Tree
 * items map to entry indexes by the offset firstItem_. All lookups scan entries_ linearly and
 * return the first atlas that fits.
 */
#include "catalogue/catalogue_model.h"

#include <filesystem>

namespace catalogue {

const CatalogueEntry* CatalogueModel::entryOfItem(int item) const {
    // The subtraction is done in long so that it cannot overflow int. With firstItem_ 1, item 1 is
    // entry 0, and item 0 gives null.
    const long index = static_cast<long>(item) - firstItem_;
    return index >= 0 && index < static_cast<long>(entries_.size())
               ? &entries_[static_cast<size_t>(index)]
               : nullptr;
}

const CatalogueEntry* CatalogueModel::atlasWithFile(const std::string& path) const {
    // The paths are compared after lexical normalisation only, without touching the disk:
    // "a/./b.pdf" equals "a/b.pdf", but symbolic links are not followed.
    const std::filesystem::path file = std::filesystem::path(path).lexically_normal();
    for (const CatalogueEntry& entry : entries_)
        if (entry.isAtlas() && !entry.path.empty() &&
            std::filesystem::path(entry.path).lexically_normal() == file)
            return &entry;
    // A copy elsewhere named after its code, as the default atlas is.
    const std::string stem = file.stem().string();
    // This pass runs only after every path has failed to match, so an exact file always beats a
    // code match. For "/x/16G101-1.pdf" the stem compared is "16G101-1".
    for (const CatalogueEntry& entry : entries_)
        if (entry.isAtlas() && !entry.code.empty() && entry.code == stem)
            return &entry;
    return nullptr;
}

std::string labelOf(const CatalogueEntry* atlas, const std::string& file) {
    if (!atlas)
        return std::filesystem::path(file).filename().string();
    return atlas->name.empty() ? atlas->code : atlas->code + " " + atlas->name;
}

std::string CatalogueModel::labelOfFile(const std::string& path) const {
    return labelOf(atlasWithFile(path), path);
}

const CatalogueEntry* CatalogueModel::atlasOfCode(const std::string& code) const {
    // An empty code never matches, even against atlases whose code is empty.
    for (const CatalogueEntry& entry : entries_)
        if (entry.isAtlas() && !code.empty() && entry.code == code)
            return &entry;
    return nullptr;
}

std::string CatalogueModel::fileOfCode(const std::string& code) const {
    for (const CatalogueEntry& entry : entries_)
        if (entry.isAtlas() && !code.empty() && entry.code == code && !entry.path.empty())
            return entry.path;
    return {};
}

std::string CatalogueModel::codeOfFile(const std::string& path) const {
    const CatalogueEntry* atlas = atlasWithFile(path);
    return atlas ? atlas->code : std::string();
}

std::vector<size_t> CatalogueModel::setAtlasPath(const std::string& atlasId,
                                                 const std::string& path) {
    std::vector<size_t> changed;
    // An id may appear under more than one category, so every matching entry is updated and
    // reported.
    for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].isAtlas() && entries_[i].id == atlasId) {
            entries_[i].path = path;
            changed.push_back(i);
        }
    return changed;
}

} // namespace catalogue
