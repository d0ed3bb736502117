#include "viewer/render_cache.h"

namespace viewer {

const RenderCache::Entry* RenderCache::find(const WorkKey& key) {
    const auto found = index_.find(key);
    if (found == index_.end())
        return nullptr;
    entries_.splice(entries_.begin(), entries_, found->second);
    return &*found->second;
}

void RenderCache::store(Entry entry) {
    if (entry.bytes > limit_ || index_.count(entry.key))
        return;
    bytes_ += entry.bytes;
    entries_.push_front(std::move(entry));
    index_[entries_.front().key] = entries_.begin();
    while (bytes_ > limit_ && !entries_.empty()) {
        bytes_ -= entries_.back().bytes;
        index_.erase(entries_.back().key);
        entries_.pop_back();
    }
}

void RenderCache::erase(const WorkKey& key) {
    const auto found = index_.find(key);
    if (found == index_.end())
        return;
    bytes_ -= found->second->bytes;
    entries_.erase(found->second);
    index_.erase(found);
}

void RenderCache::eraseIf(const std::function<bool(const Entry&)>& drop) {
    for (auto entry = entries_.begin(); entry != entries_.end();) {
        if (!drop(*entry)) {
            ++entry;
            continue;
        }
        bytes_ -= entry->bytes;
        index_.erase(entry->key);
        entry = entries_.erase(entry);
    }
}

void RenderCache::clear() {
    entries_.clear();
    index_.clear();
    bytes_ = 0;
}

} // namespace viewer
