/*
 * Maps page points to character indices by nearest box, and turns an index range into text or
 * highlight boxes; both walk the range in the page's own order and split it at lineEnd marks.
 */
#include "viewer/text_selection.h"

#include "util/utf8.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace viewer {
namespace {

// The character whose box is nearest `at` (inside a box counts as nearest).
size_t nearestChar(const pdf::PageText& text, Point at) {
    size_t nearest = 0;
    double best = std::numeric_limits<double>::max();
    for (size_t i = 0; i < text.chars.size(); ++i) {
        const pdf::TextChar& ch = text.chars[i];
        // dx and dy are zero inside the box and the gap to its nearest edge outside.
        const double dx = std::max({ch.x0 - at.x, 0.0, at.x - ch.x1});
        const double dy = std::max({ch.y0 - at.y, 0.0, at.y - ch.y1});
        // Being off the line counts more than being beside it: a drag along a line stays on it.
        const double distance = dx * dx + 4 * dy * dy;
        if (distance < best) {
            best = distance;
            nearest = i;
        }
    }
    return nearest;
}

} // namespace

std::optional<TextRange> selectedRange(const pdf::PageText& text, Point from, Point to) {
    if (text.chars.empty())
        return std::nullopt;
    const size_t a = nearestChar(text, from), b = nearestChar(text, to);
    // Ordering the two ends lets a drag run backwards through the text.
    return TextRange{std::min(a, b), std::max(a, b)};
}

std::optional<TextRange> wholePage(const pdf::PageText& text) {
    if (text.chars.empty())
        return std::nullopt;
    return TextRange{0, text.chars.size() - 1};
}

std::string selectedText(const pdf::PageText& text, TextRange range) {
    std::u32string chosen;
    // The size test keeps a range longer than this text from reading past its end.
    for (size_t i = range.first; i <= range.last && i < text.chars.size(); ++i) {
        chosen += text.chars[i].code;
        // No break follows the last character, so a selection ending at a line's end copies no
        // trailing newline.
        if (text.chars[i].lineEnd && i != range.last)
            chosen += U'\n';
    }
    return util::toUtf8(chosen);
}

std::vector<Rect> selectionBoxes(const pdf::PageText& text, TextRange range) {
    std::vector<Rect> boxes;
    bool open = false;
    Rect line;
    for (size_t i = range.first; i <= range.last && i < text.chars.size(); ++i) {
        const pdf::TextChar& ch = text.chars[i];
        const Rect box{ch.x0, ch.y0, ch.x1 - ch.x0, ch.y1 - ch.y0};
        line = open ? united(line, box) : box;
        open = true;
        if (ch.lineEnd || i == range.last) {
            boxes.push_back(line);
            open = false;
        }
    }
    return boxes;
}

} // namespace viewer
