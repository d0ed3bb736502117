#pragma once
// Finding words in a page's text: Chinese as substrings, Latin letters in any case, full-width
// forms as their narrow ones, blanks and line breaks ignored, so a word broken over two lines of
// the drawing is found too.
#include "pdf/pdf_library.h"
#include "viewer/view_state.h"

#include <string>
#include <string_view>
#include <vector>

namespace viewer {

// One hit: its boxes in points from the page's top-left corner, one a line it spans.
using TextHit = std::vector<Rect>;

std::vector<TextHit> findInPageText(const pdf::PageText& text, std::string_view query);
// The same with the query folded already (by foldQuery), for a search over many pages.
std::vector<TextHit> findFolded(const pdf::PageText& text, const std::u32string& needle);

// The query as the page's text is compared: nothing when it holds nothing to find.
std::u32string foldQuery(std::string_view query);

} // namespace viewer
