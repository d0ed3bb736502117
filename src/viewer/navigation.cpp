/*
 * Parses the page box's text and maps the page buttons and keys to page numbers. pageActionForKey
 * picks an action for a key, and pageForAction applies it to the box's number, bounding Next,
 * Previous and Last by the document's pages.
 */
#include "viewer/navigation.h"

#include "util/text_fold.h"

#include <QtCore/qnamespace.h>

#include <algorithm>
#include <climits>
#include <cstdint>

namespace viewer {
int pageNumberFromText(std::string_view text) {
    const std::string narrow = util::narrowFullWidth(text);
    size_t at = 0;
    // Skips a space or any of tab, newline, vertical tab, form feed and carriage return.
    while (at < narrow.size() && (narrow[at] == ' ' || (narrow[at] >= '\t' && narrow[at] <= '\r')))
        ++at;
    bool negative = false;
    if (at < narrow.size() && (narrow[at] == '+' || narrow[at] == '-'))
        negative = narrow[at++] == '-';
    std::int64_t value = 0;
    for (; at < narrow.size() && narrow[at] >= '0' && narrow[at] <= '9'; ++at)
        value = std::min<std::int64_t>(value * 10 + (narrow[at] - '0'), std::int64_t(INT_MAX) + 1);
    value = negative ? -value : value;
    return static_cast<int>(std::clamp<std::int64_t>(value, INT_MIN, INT_MAX));
}

int previousPageOf(int current) {
    return current > 1 ? current - 1 : 1;
}

int nextPageOf(int current, int pageCount) {
    // The INT_MAX test keeps current + 1 from overflowing.
    return current == pageCount || current == INT_MAX ? current : current + 1;
}

std::optional<PageAction> pageActionForKey(int qtKey) {
    switch (qtKey) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return PageAction::TakePageBox;
    case Qt::Key_PageDown:
    case Qt::Key_Right:
    case Qt::Key_Down:
        return PageAction::Next;
    case Qt::Key_PageUp:
    case Qt::Key_Left:
    case Qt::Key_Up:
        return PageAction::Previous;
    case Qt::Key_Home:
        return PageAction::First;
    case Qt::Key_End:
        return PageAction::Last;
    default:
        return std::nullopt;
    }
}

int pageForAction(PageAction action, int box, int pageCount) {
    switch (action) {
    case PageAction::TakePageBox:
        return box;
    case PageAction::Next:
        return box < pageCount ? box + 1 : box;
    case PageAction::Previous:
        // A box below 1, such as 0, is left unchanged.
        return box > 1 ? box - 1 : box;
    case PageAction::First:
        return 1;
    case PageAction::Last:
        return pageCount;
    }
    // Reached only for a value outside the enumerators.
    return box;
}

} // namespace viewer
