#pragma once
// Selecting a page's text as other viewers do: from the character nearest where the drag began
// to the one nearest where it is now, in the page's own text order; copied with its line breaks.
#include "pdf/pdf_library.h"
#include "viewer/view_state.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace viewer {

struct TextRange {
    size_t first = 0, last = 0; // characters, both included
};

// The characters from the one nearest `from` to the one nearest `to` (points from the page's
// top-left); nothing on a page without text.
std::optional<TextRange> selectedRange(const pdf::PageText& text, Point from, Point to);
// Every character of the page.
std::optional<TextRange> wholePage(const pdf::PageText& text);
// The selected text as UTF-8, a line break where a line ends.
std::string selectedText(const pdf::PageText& text, TextRange range);
// The boxes that show the selection, one a line (points from the page's top-left).
std::vector<Rect> selectionBoxes(const pdf::PageText& text, TextRange range);

} // namespace viewer
