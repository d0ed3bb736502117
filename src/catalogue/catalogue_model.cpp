#include "catalogue/catalogue_model.h"

namespace catalogue {

const CatalogueEntry* CatalogueModel::entryOfItem(int item) const {
    const long index = static_cast<long>(item) - firstItem_;
    return index >= 0 && index < static_cast<long>(entries_.size())
               ? &entries_[static_cast<size_t>(index)]
               : nullptr;
}

std::vector<size_t> CatalogueModel::setAtlasPath(const std::string& atlasId,
                                                 const std::string& path) {
    std::vector<size_t> changed;
    for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].isAtlas() && entries_[i].id == atlasId) {
            entries_[i].path = path;
            changed.push_back(i);
        }
    return changed;
}

} // namespace catalogue
