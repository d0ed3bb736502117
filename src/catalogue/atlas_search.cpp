/*
 * Indexes every atlas as one string of folded keys and finds the atlases whose keys contain a
 * folded query. build records where each atlas's keys begin and whether it is in force. find
 * searches the string and maps each match back to its atlas by binary search over those offsets.
 * buildSearchResults then copies the matched items, with their chains of categories, into a second
 * tree.
 */
#include "catalogue/atlas_search.h"

#include "ui/ui_text.h"
#include "util/text_fold.h"

#include <algorithm>
#include <unordered_map>

namespace catalogue {
namespace {

constexpr char keyEnd = '\x01'; // folding never yields it, and typing cannot

} // namespace

void AtlasSearchIndex::build(const CatalogueModel& catalogue) {
    keys_.clear();
    starts_.clear();
    inForce_.clear();
    const auto& entries = catalogue.entries();
    for (size_t index = 0; index < entries.size(); ++index) {
        const CatalogueEntry& entry = entries[index];
        if (!entry.isAtlas())
            continue;
        // Offsets are appended in increasing order, which the upper_bound in find relies on. The
        // first atlas always starts at 0.
        starts_.emplace_back(keys_.size(), catalogue.itemOf(index));
        inForce_.push_back(entry.standing.current());
        keys_ += util::foldForSearch(entry.code);
        keys_ += keyEnd;
        keys_ += util::foldForSearch(entry.name);
        keys_ += keyEnd;
        keys_ += keyEnd; // an atlas's keys end with two
    }
}

std::vector<int> AtlasSearchIndex::find(std::string_view query, bool inForceOnly) const {
    std::vector<int> items;
    const std::string folded = util::foldForSearch(query);
    // An empty query would match at offset 0 of every atlas's keys, so it finds nothing instead.
    if (folded.empty())
        return items;
    const std::string_view keys(keys_);
    for (size_t at = keys.find(folded); at != std::string_view::npos;) {
        // The atlas whose keys hold the match: the last that starts at or before it.
        const auto atlas = std::upper_bound(starts_.begin(), starts_.end(), at,
                                            [](size_t position, const auto& start) {
                                                return position < start.first;
                                            }) -
                           1;
        if (!inForceOnly || inForce_[static_cast<size_t>(atlas - starts_.begin())])
            items.push_back(atlas->second);
        const auto next = atlas + 1;
        if (next == starts_.end())
            break;
        // Searching resumes at the next atlas's start, so each atlas is listed at most once, even
        // when both its code and its title match.
        at = keys.find(folded, next->first); // one hit an atlas is enough
    }
    return items;
}

std::vector<int> buildSearchResults(const ui::TreeAdapter& tree, const std::vector<int>& matches,
                                    ui::TreeAdapter& results) {
    results.deleteAll();
    results.mirrorTextsOf(&tree);
    // Tree item -> results item; only the matches' categories are ever copied.
    std::unordered_map<int, int> copied;
    std::vector<int> found;
    found.reserve(matches.size());
    ui::TreeAdapter::BulkInsert bulk(results);
    // The recursion inserts a category's parent before the category, so the copies keep the tree's
    // nesting. The copied map ensures that a category shared by many matches is inserted only
    // once.
    auto copyCategory = [&](int category, auto&& self) -> int {
        if (category == ui::rootItem)
            return ui::rootItem;
        if (const auto done = copied.find(category); done != copied.end())
            return done->second;
        const int made = results.insertMirrorItem(category, self(tree.parentOf(category), self));
        copied.emplace(category, made);
        return made;
    };
    for (int item : matches)
        found.push_back(
            results.insertMirrorItem(item, copyCategory(tree.parentOf(item), copyCategory)));
    return found;
}

std::string searchStatus(std::string_view query, size_t found) {
    if (found == 0)
        return "没有找到与“" + std::string(query) + "”相符的图集。";
    return "找到 " + std::to_string(found) + " 个与“" + std::string(query) + "”相符的图集。";
}

} // namespace catalogue
