#pragma once
// Page numbers and the rules by which the buttons and keys move between pages.
#include <optional>
#include <string>
#include <string_view>

namespace viewer {

// The number a page box's text starts with: full-width digits, signs and the ideographic space
// count as their narrow forms; leading white space and a sign are allowed; text that does not
// start with a number gives 0. Values beyond the int range are clamped.
int pageNumberFromText(std::string_view text);

// Full-width ASCII forms and the ideographic space narrowed, everything else unchanged.
std::string narrowFullWidth(std::string_view text);

// The previous-page button brings anything at or below 1 to 1.
int previousPageOf(int current);
// The next-page button stops only exactly at the last page; beyond it, it goes on counting.
int nextPageOf(int current, int pageCount);

// Key codes of the page keys.
enum PageKey : int {
    keyEnter = 13,
    keyPageUp = 33,
    keyPageDown = 34,
    keyEnd = 35,
    keyHome = 36,
    keyLeft = 37,
    keyUp = 38,
    keyRight = 39,
    keyDown = 40,
};

// The page a key press leads to, starting from the number in the page box; nothing for a key
// that is not a page key.
std::optional<int> pageForKey(int key, int pageBoxNumber, int pageCount);

// The status line's text when an atlas entry is opened by a double-click.
std::string openStatus(const std::string& path, const std::string& id, bool exists);

} // namespace viewer
