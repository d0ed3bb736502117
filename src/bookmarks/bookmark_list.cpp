/*
 * Keeps and shares a list of bookmarks: putBookmark, removeBookmark and mergeBookmarks all test
 * sameness through Bookmark::samePlace. bookmarksText writes one tab-separated, escaped line per
 * bookmark under a header line, and readBookmarksText reverses it, skipping lines it cannot use.
 */
#include "bookmarks/bookmark_list.h"

#include <algorithm>
#include <charconv>
#include <sstream>

namespace bookmarks {
namespace {

// A text is read only if its first line begins with this header.
constexpr const char* fileHeader = "Folivane书签 1";

// Backslashes are doubled so unescaped can tell them from the tab and line-end escapes. Carriage
// returns are dropped altogether.
std::string escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\n')
            out += "\\n";
        else if (c != '\r')
            out += c;
    }
    return out;
}

std::string unescaped(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            const char next = text[++i];
            out += next == 't' ? '\t' : next == 'n' ? '\n' : next;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(line);
    while (std::getline(in, part, '\t'))
        parts.push_back(part);
    // getline yields no empty field after a trailing tab, so one is added: "a\t\tb\t" gives a, "",
    // b, "".
    if (!line.empty() && line.back() == '\t')
        parts.emplace_back();
    return parts;
}

} // namespace

bool Bookmark::samePlace(const Bookmark& other) const {
    if (page != other.page)
        return false;
    // If either has a code, only the codes decide. A bookmark with a code never matches one
    // without, even on the same file.
    if (!atlasCode.empty() || !other.atlasCode.empty())
        return atlasCode == other.atlasCode;
    return atlasFile == other.atlasFile;
}

void putBookmark(std::vector<Bookmark>& list, Bookmark mark) {
    std::erase_if(list, [&](const Bookmark& kept) { return kept.samePlace(mark); });
    // Any bookmark on the same place is removed first, so the new one replaces it at the front.
    list.insert(list.begin(), std::move(mark));
}

bool removeBookmark(std::vector<Bookmark>& list, const Bookmark& mark) {
    return std::erase_if(list, [&](const Bookmark& kept) { return kept.samePlace(mark); }) > 0;
}

std::string bookmarksText(const std::vector<Bookmark>& list) {
    std::string text = std::string(fileHeader) + "\n";
    for (const Bookmark& mark : list)
        text += escaped(mark.atlasCode) + '\t' + escaped(mark.atlasFile) + '\t' +
                std::to_string(mark.page) + '\t' + escaped(mark.marked) + '\t' +
                escaped(mark.note) + '\n';
    return text;
}

std::optional<std::vector<Bookmark>> readBookmarksText(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || line.rfind(fileHeader, 0) != 0)
        return std::nullopt;
    std::vector<Bookmark> list;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::vector<std::string> parts = fields(line);
        // Lines without exactly five fields are skipped, empty lines included.
        if (parts.size() != 5)
            continue;
        Bookmark mark{unescaped(parts[0]), unescaped(parts[1]), 0, unescaped(parts[4]),
                      unescaped(parts[3])};
        const auto [end, error] =
            std::from_chars(parts[2].data(), parts[2].data() + parts[2].size(), mark.page);
        // The page must be a whole number of at least 1 with nothing after it, and a bookmark
        // needs a code or a file.
        if (error != std::errc() || end != parts[2].data() + parts[2].size() || mark.page < 1 ||
            (mark.atlasCode.empty() && mark.atlasFile.empty()))
            continue;
        list.push_back(std::move(mark));
    }
    return list;
}

int mergeBookmarks(std::vector<Bookmark>& list, const std::vector<Bookmark>& incoming) {
    int added = 0;
    // A place already in the list, or already added from earlier in incoming, is skipped. New
    // bookmarks go at the end.
    for (const Bookmark& mark : incoming)
        if (std::none_of(list.begin(), list.end(),
                         [&](const Bookmark& kept) { return kept.samePlace(mark); })) {
            list.push_back(mark);
            ++added;
        }
    return added;
}

} // namespace bookmarks
