#pragma once
// A reader's own bookmarks: a page of an atlas with a note and the day it was marked. Kept by
// atlas code and file, so a bookmark finds its atlas again when the file has moved; written to
// a file and read back to share with a colleague. No widgets, no database here.
#include <optional>
#include <string>
#include <vector>

namespace bookmarks {

struct Bookmark {
    std::string atlasCode; // as the catalogue names the atlas ("16G101-1"); may be empty
    std::string atlasFile; // where the atlas was when it was marked
    int page = 1;
    std::string note;
    std::string marked; // the day, "2026-12-13"
    bool operator==(const Bookmark&) const = default;
    // One bookmark per page of an atlas: the code where there is one, else the file.
    bool samePlace(const Bookmark& other) const;
};

// Adds `mark`, or gives the bookmark already on that page its note; the list stays newest first.
void putBookmark(std::vector<Bookmark>& list, Bookmark mark);
bool removeBookmark(std::vector<Bookmark>& list, const Bookmark& mark);

// The list as a file to share: UTF-8 text, a first line naming the format, then a bookmark a
// line, its fields apart by tabs, tabs and line ends in a note escaped.
std::string bookmarksText(const std::vector<Bookmark>& list);
// Read back; nothing for a text that is no bookmark file. Lines it cannot read are skipped.
std::optional<std::vector<Bookmark>> readBookmarksText(const std::string& text);

// A file's bookmarks put into `list`: a page already marked keeps its own note. The count added.
int mergeBookmarks(std::vector<Bookmark>& list, const std::vector<Bookmark>& incoming);

} // namespace bookmarks
