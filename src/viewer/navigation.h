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

// The previous-page button brings anything at or below 1 to 1.
int previousPageOf(int current);
// The next-page button stops only exactly at the last page; beyond it, it goes on counting.
int nextPageOf(int current, int pageCount);

// What a page key does. Keys are mapped straight to these; no other key touches the page.
enum class PageAction {
    TakePageBox, // Enter: the page box's number, unchanged
    Next,        // Page Down, Right, Down
    Previous,    // Page Up, Left, Up
    First,       // Home
    Last,        // End
};

// The page action of a key (a Qt key code); nothing for every key outside the page-key table.
std::optional<PageAction> pageActionForKey(int qtKey);

// The page an action leads to, starting from the number in the page box.
int pageForAction(PageAction action, int pageBoxNumber, int pageCount);

} // namespace viewer
