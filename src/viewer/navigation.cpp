#include "viewer/navigation.h"

#include <QtCore/qnamespace.h>

#include <algorithm>
#include <climits>
#include <cstdint>

namespace viewer {
namespace {

// Decodes one UTF-8 sequence at `at`; malformed bytes come back one at a time as themselves.
char32_t decode(std::string_view text, size_t& at, size_t& length) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    length = 1;
    if (lead < 0x80)
        return lead;
    const int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    if (extra == 0 || at + static_cast<size_t>(extra) >= text.size())
        return lead;
    char32_t code = lead & (0x3F >> extra);
    for (int i = 1; i <= extra; ++i) {
        if ((byte(at + static_cast<size_t>(i)) & 0xC0) != 0x80)
            return lead;
        code = (code << 6) | (byte(at + static_cast<size_t>(i)) & 0x3F);
    }
    length = static_cast<size_t>(extra) + 1;
    return code;
}

} // namespace

std::string narrowFullWidth(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        size_t length = 1;
        const char32_t code = decode(text, at, length);
        if (code >= 0xFF01 && code <= 0xFF5E)
            out += static_cast<char>(code - 0xFF01 + 0x21);
        else if (code == 0x3000)
            out += ' ';
        else
            out.append(text.substr(at, length));
        at += length;
    }
    return out;
}

int pageNumberFromText(std::string_view text) {
    const std::string narrow = narrowFullWidth(text);
    size_t at = 0;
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
        return box > 1 ? box - 1 : box;
    case PageAction::First:
        return 1;
    case PageAction::Last:
        return pageCount;
    }
    return box;
}

} // namespace viewer
