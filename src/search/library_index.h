#pragma once
// The full-text index of the atlas library: every page's text, searchable for any run of two or
// more characters (Chinese has no blanks between words). The text is cut into overlapping pairs
// of characters stored as the terms of an FTS4 table; a query becomes the phrase of its pairs,
// which matches exactly where the query stands in the text. The index is a plain (unkeyed)
// database file in the user's cache folder, written by the indexer process only.
#include "data/sqlite_database.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace search {

// Letters and digits only, ASCII in lower case, full-width forms narrowed.
std::u32string foldForIndex(std::string_view text);
// The index's terms of a text: its folded characters in overlapping pairs, blank-separated.
std::string pairTerms(std::string_view text);
// The FTS phrase of a query; nothing when it folds to fewer than two characters.
std::optional<std::string> phraseQuery(std::string_view query);
// The part of `text` around the first place `query` stands, the hit in 【】.
std::string snippet(std::string_view text, std::string_view query, size_t around = 18);

// A fast hash of a file's bytes (FNV-1a, 64 bits, in hex); empty when it cannot be read.
std::string fileHash(const std::string& path);

struct AtlasFile {
    std::string path;
    std::string code;
    std::string title;
    long long size = 0;
    long long modified = 0; // seconds
    std::string hash;
};

struct PageHit {
    int page = 0;
    std::string snippet;
};

struct AtlasHits {
    AtlasFile atlas;
    std::vector<PageHit> pages;
};

struct SearchResults {
    std::vector<AtlasHits> atlases; // in the order of their first hit's rank
    std::vector<AtlasFile> scans;   // indexed atlases without a text layer
};

enum class IndexOpening { Opened, Rebuilt, Failed };

class LibraryIndex {
public:
    // Opens (creating when needed) the index file.
    bool open(const std::string& path);
    // Whether the index checks whole (SQLite's quick check).
    bool intact();
    // Opens the index for writing it; one that does not open or check whole is set aside as
    // "<path>.damaged" with its logs, and a new one begun (Rebuilt).
    IndexOpening openRepairing(const std::string& path);
    // The library's words for the last failure.
    std::string lastError() const {
        return lastError_.empty() ? database_.lastErrorText() : lastError_;
    }

    // Whether the file's recorded size and time are these.
    bool isCurrent(const AtlasFile& file);
    // Whether the recorded content hash is this one; then the file's size and time are updated.
    bool sameContent(const AtlasFile& file);
    // Replaces what the index holds of the file by these page texts, all in one transaction: a
    // killed indexer, or a failed write (told by lastError), leaves the file as it was.
    bool replaceFile(const AtlasFile& file, const std::vector<std::string>& pageTexts);
    // Records a file that could not be read, so it is not tried again until it changes.
    bool recordUnreadable(const AtlasFile& file);

    // The files whose reading was under way when an indexer died, with their size and time, and
    // how many tries they have had.
    struct Interrupted {
        AtlasFile file;
        int tries = 0;
    };
    std::vector<Interrupted> interruptedFiles();
    bool markReading(const AtlasFile& file, int tries);
    bool markRead(const std::string& path);
    // Forgets the files that are no longer on the disk; how many.
    int pruneMissing();

    SearchResults find(std::string_view query, size_t maxPages = 1000);
    int indexedFiles();

private:
    data::SqliteDatabase database_;
    std::string lastError_; // of a write that was rolled back
};

} // namespace search
