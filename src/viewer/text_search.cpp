#include "viewer/text_search.h"

#include "util/text_fold.h"
#include "util/utf8.h"

#include <algorithm>

namespace viewer {
namespace {

bool isBlank(char32_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == 0x3000 || c == 0xA0;
}

// A hyphen ending a line joins a word broken there: searched as if it were not there.
bool breaksAWord(const pdf::TextChar& ch) {
    return ch.lineEnd && (ch.code == '-' || ch.code == 0x00AD || ch.code == 0x2010);
}

// Whether `next` goes on the line `previous` is on: it overlaps it by half a height and does
// not start back at the margin. Lines the text layer joined (a word it dehyphenated) are told
// apart so.
bool onTheSameLine(const pdf::TextChar& previous, const pdf::TextChar& next) {
    const double overlap = std::min(previous.y1, next.y1) - std::max(previous.y0, next.y0);
    const double height = std::min(previous.y1 - previous.y0, next.y1 - next.y0);
    return overlap >= height / 2 && next.x0 >= previous.x0 - (previous.x1 - previous.x0);
}

} // namespace

std::u32string foldQuery(std::string_view query) {
    std::u32string folded;
    for (char32_t c : util::toCodePoints(query))
        if (!isBlank(c))
            folded += util::foldChar(c);
    return folded;
}

std::vector<TextHit> findInPageText(const pdf::PageText& text, std::string_view query) {
    return findFolded(text, foldQuery(query));
}

std::vector<TextHit> findFolded(const pdf::PageText& text, const std::u32string& needle) {
    std::vector<TextHit> hits;
    if (needle.empty())
        return hits;
    // The page's characters folded, blanks left out; each remembers where it came from.
    std::u32string folded;
    std::vector<size_t> source;
    folded.reserve(text.chars.size());
    for (size_t i = 0; i < text.chars.size(); ++i) {
        const pdf::TextChar& ch = text.chars[i];
        if (isBlank(ch.code) || breaksAWord(ch))
            continue;
        folded += util::foldChar(ch.code);
        source.push_back(i);
    }
    for (size_t at = folded.find(needle); at != std::u32string::npos;
         at = folded.find(needle, at + needle.size())) {
        TextHit hit;
        Rect line;
        bool open = false;
        for (size_t k = at; k < at + needle.size(); ++k) {
            const pdf::TextChar& ch = text.chars[source[k]];
            const Rect box{ch.x0, ch.y0, ch.x1 - ch.x0, ch.y1 - ch.y0};
            line = open ? united(line, box) : box;
            open = true;
            // A hit that runs on to the next line gets a box there too.
            const bool lastOfHit = k + 1 == at + needle.size();
            if (ch.lineEnd || lastOfHit || !onTheSameLine(ch, text.chars[source[k + 1]])) {
                hit.push_back(line);
                open = false;
            } else {
                for (size_t between = source[k] + 1; between < source[k + 1]; ++between)
                    if (text.chars[between].lineEnd) { // the line ended in blanks
                        hit.push_back(line);
                        open = false;
                        break;
                    }
            }
        }
        hits.push_back(std::move(hit));
    }
    return hits;
}

} // namespace viewer
