#pragma once
// Finding atlases by code or title as the reader types: an index of every atlas of the tree, and
// the tree of the matches with their categories.
#include "catalogue/catalogue_model.h"
#include "ui/tree_adapter.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace catalogue {

class AtlasSearchIndex {
public:
    // Indexes every atlas of the catalogue (its code and its title), found as its tree item.
    void build(const CatalogueModel& catalogue);
    // The atlas items whose code or title contains the query, in tree order. The query is folded
    // as the keys are: letter case, full-width forms, dashes and blanks do not matter. With
    // `inForceOnly`, withdrawn and replaced atlases are left out.
    std::vector<int> find(std::string_view query, bool inForceOnly = false) const;
    size_t size() const { return starts_.size(); }

private:
    // Every atlas's folded code and title, each ended by a byte no query holds, so a match
    // never runs from one into the next.
    std::string keys_;
    std::vector<std::pair<size_t, int>> starts_; // where each atlas's keys begin, and its item
    std::vector<bool> inForce_;                  // by atlas, as starts_
};

// Fills `results` (with the tree's columns) with the matched atlases under copies of their
// categories; returns the results' items of the matched atlases, in order.
std::vector<int> buildSearchResults(const ui::TreeAdapter& tree, const std::vector<int>& matches,
                                    ui::TreeAdapter& results);

// The status line's text for a search.
std::string searchStatus(std::string_view query, size_t found);

} // namespace catalogue
