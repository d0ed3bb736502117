#pragma once
// What the renderer has made, by key, bounded in bytes: the least recently used goes first.
// Not locked: the renderer keeps it under its own lock.
#include "pdf/pdf_library.h"
#include "viewer/work_key.h"

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <vector>

namespace viewer {

class RenderCache {
public:
    struct Entry {
        WorkKey key;
        size_t bytes = 0;
        PageImage image;                                   // tiles, view pieces, previews, glimpses
        std::shared_ptr<const pdf::RecordedPage> recorded; // records; a glimpse's partial record
    };

    explicit RenderCache(size_t limit) : limit_(limit) {}

    // The entry of `key`, now the most recently used; null when there is none.
    const Entry* find(const WorkKey& key);
    bool contains(const WorkKey& key) const { return index_.count(key) != 0; }
    // Each call that drops entries hands them back, for the caller to let go of outside its
    // lock: freeing a page's record takes milliseconds.
    using Dropped = std::vector<Entry>;

    // Keeps `entry` unless it is larger than the whole cache or its key is there already, then
    // drops the least recently used entries until the cache is within its bound again.
    [[nodiscard]] Dropped store(Entry entry);
    [[nodiscard]] Dropped erase(const WorkKey& key);
    // Drops every entry `drop` says so of.
    [[nodiscard]] Dropped eraseIf(const std::function<bool(const Entry&)>& drop);
    [[nodiscard]] Dropped clear();

    size_t bytes() const { return bytes_; }
    size_t limit() const { return limit_; }

private:
    const size_t limit_;
    std::list<Entry> entries_; // most recently used first
    std::map<WorkKey, std::list<Entry>::iterator> index_;
    size_t bytes_ = 0;
};

} // namespace viewer
