/*
 * Keeps entries in a list from most to least recently used, with a map from key to list position,
 * so find, erase and store reach an entry without a walk. find moves the entry to the front; store
 * adds there and drops from the back until bytes_ fits limit_. Every removal updates bytes_, the
 * map and the list together and hands the removed entries back.
 */
#include "viewer/render_cache.h"

#include <iterator>

namespace viewer {

const RenderCache::Entry* RenderCache::find(const WorkKey& key) {
    const auto found = index_.find(key);
    if (found == index_.end())
        return nullptr;
    // splice relinks the node without copying, so the iterator kept in index_ stays valid and the
    // returned pointer holds until the entry is dropped.
    entries_.splice(entries_.begin(), entries_, found->second);
    return &*found->second;
}

RenderCache::Dropped RenderCache::store(Entry entry) {
    Dropped dropped;
    if (entry.bytes > limit_ || index_.count(entry.key))
        return dropped;
    bytes_ += entry.bytes;
    entries_.push_front(std::move(entry));
    index_[entries_.front().key] = entries_.begin();
    while (bytes_ > limit_ && !entries_.empty()) {
        bytes_ -= entries_.back().bytes;
        index_.erase(entries_.back().key);
        dropped.push_back(std::move(entries_.back()));
        entries_.pop_back();
    }
    return dropped;
}

RenderCache::Dropped RenderCache::erase(const WorkKey& key) {
    Dropped dropped;
    const auto found = index_.find(key);
    if (found == index_.end())
        return dropped;
    bytes_ -= found->second->bytes;
    dropped.push_back(std::move(*found->second));
    entries_.erase(found->second);
    index_.erase(found);
    return dropped;
}

RenderCache::Dropped RenderCache::eraseIf(const std::function<bool(const Entry&)>& drop) {
    Dropped dropped;
    for (auto entry = entries_.begin(); entry != entries_.end();) {
        if (!drop(*entry)) {
            ++entry;
            continue;
        }
        bytes_ -= entry->bytes;
        index_.erase(entry->key);
        dropped.push_back(std::move(*entry));
        entry = entries_.erase(entry);
    }
    return dropped;
}

RenderCache::Dropped RenderCache::clear() {
    Dropped dropped(std::make_move_iterator(entries_.begin()),
                    std::make_move_iterator(entries_.end()));
    entries_.clear();
    index_.clear();
    bytes_ = 0;
    return dropped;
}

} // namespace viewer
