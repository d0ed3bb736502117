#pragma once
// A user's own copy of the catalogue that cannot be opened or read: set aside (renamed, never
// deleted), the shipped catalogue copied again, and the paths the user saved kept where the
// damaged copy still gives them.
#include "catalogue/atlas_location.h"
#include "catalogue/catalogue_store.h"
#include "catalogue/edition.h"

#include <optional>
#include <string>

namespace catalogue {

struct RecoveredCatalogue {
    std::string setAside; // where the damaged copy is now
    size_t keptPaths = 0;
};

// `store` failed to open the copy in `copyDir`; `shippedDir` holds the catalogue as shipped.
// Nothing when there is nothing to fall back on (no other copy, or it fails too).
std::optional<RecoveredCatalogue>
takeShippedCatalogue(CatalogueStore& store, AtlasLocation& location, const EditionProfile& profile,
                     const std::string& copyDir, const std::string& shippedDir,
                     const std::string& password, const std::string& stamp);

} // namespace catalogue
