#pragma once
// What the renderer has made, by key, bounded in bytes: the least recently used goes first.
// Not locked: the renderer keeps it under its own lock.
#include "pdf/pdf_library.h"
#include "viewer/work_key.h"

#include <functional>
#include <list>
#include <map>
#include <memory>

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
    // Keeps `entry` unless it is larger than the whole cache or its key is there already, then
    // drops the least recently used entries until the cache is within its bound again.
    void store(Entry entry);
    void erase(const WorkKey& key);
    // Drops every entry `drop` says so of.
    void eraseIf(const std::function<bool(const Entry&)>& drop);
    void clear();

    size_t bytes() const { return bytes_; }
    size_t limit() const { return limit_; }

private:
    const size_t limit_;
    std::list<Entry> entries_; // most recently used first
    std::map<WorkKey, std::list<Entry>::iterator> index_;
    size_t bytes_ = 0;
};

} // namespace viewer
