#pragma once
// Links on a page to other atlases of the catalogue and to pages of its own: the codes that
// count, and what a link's tooltip says of where it leads.
#include "catalogue/catalogue_model.h"
#include "references/reference_finder.h"

#include <memory>
#include <string>

namespace app {

// Every atlas code of the catalogue.
std::shared_ptr<const references::KnownCodes> knownCodesOf(const catalogue::CatalogueModel& model);

// "打开22G101-3 第15页", "转到本图集第2-15页"; for an atlas whose file is not there, that it is
// missing, as the tree says; for one no longer in force, its standing too. `atlas`: the
// catalogue's entry of the code (null for a link within the atlas).
std::string describeReference(const references::PageReference& link,
                              const catalogue::CatalogueEntry* atlas, bool fileThere);

} // namespace app
