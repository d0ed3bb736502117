#pragma once
// The reader's bookmarks kept in a small database of their own in the user's data folder (not
// in the catalogue, which a new edition replaces). Read once when opened and kept in memory;
// every change is written by a thread of its own, so marking a page never waits for the disk.
#include "bookmarks/bookmark_list.h"
#include "util/serial_worker.h"

#include <mutex>
#include <string>
#include <vector>

namespace bookmarks {

class BookmarkStore {
public:
    // Opens (creating it and its folder where missing) the database at `path`; a file that
    // cannot be read leaves the list empty and says why in `problem()`.
    explicit BookmarkStore(std::string path);
    ~BookmarkStore();
    BookmarkStore(const BookmarkStore&) = delete;
    BookmarkStore& operator=(const BookmarkStore&) = delete;

    // The default file: $XDG_DATA_HOME/folivane/bookmarks.db.
    static std::string defaultFile();

    const std::vector<Bookmark>& list() const { return list_; }
    void put(Bookmark mark);
    bool remove(const Bookmark& mark);
    int merge(const std::vector<Bookmark>& incoming);

    // Waits until every change so far is in the file; false when a write failed.
    bool sync();
    std::string problem() const;

private:
    void scheduleWrite();
    void write(std::vector<Bookmark> list); // on the writer's thread

    std::string path_;
    std::vector<Bookmark> list_; // on the window's thread
    mutable std::mutex problemMutex_;
    std::string problem_;
    util::SerialWorker writer_; // last: it stops first
};

} // namespace bookmarks
