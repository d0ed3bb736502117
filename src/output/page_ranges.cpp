/*
 * Turns a reader's page list into page numbers. The text is first folded into narrow characters,
 * with blanks removed and the listed separators turned into commas and dashes. It is then split on
 * commas, and each part is read as one page or as a dash range; a missing end of a range stands
 * for the first or the last page. Pages come out in the order first written, with repeats dropped.
 * Any unreadable or out-of-range part turns the whole result into an error with no pages.
 */
#include "output/page_ranges.h"

#include "util/text_fold.h"
#include "util/utf8.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <set>

namespace output {
namespace {

std::string narrowed(std::string_view text) {
    std::string narrow;
    for (char32_t c : util::toCodePoints(text)) {
        c = util::narrowChar(c);
        if (c == U'、' || c == U';')
            c = U',';
        if (c == U'—' || c == U'–' || c == U'~')
            c = U'-';
        if (c == U' ' || c == U'\u3000' || c == U'\t')
            continue;
        util::appendUtf8(narrow, c);
    }
    return narrow;
}

// Gives a value only when from_chars reads the whole text as an int; "5a", an empty part and a
// number beyond int range all give nothing.
std::optional<int> number(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

} // namespace

PageRanges parsePageRanges(std::string_view text, int pageCount) {
    PageRanges ranges;
    const std::string narrow = narrowed(text);
    if (narrow.empty()) {
        ranges.error = "没有填写要打印的页码";
        return ranges;
    }
    std::set<int> seen;
    size_t from = 0;
    // The loop runs once past the last comma so that the final part, which ends at the string's
    // end, is read too; "3,5-8" yields the parts "3" and "5-8".
    while (from <= narrow.size()) {
        const size_t comma = std::min(narrow.find(',', from), narrow.size());
        const std::string_view part(narrow.data() + from, comma - from);
        from = comma + 1;
        if (part.empty())
            continue; // "3,,5" or a trailing comma
        const size_t dash = part.find('-');
        std::optional<int> first, last;
        if (dash == std::string_view::npos) {
            first = last = number(part);
        } else {
            const auto left = part.substr(0, dash), right = part.substr(dash + 1);
            // A lone "-" therefore names every page from 1 to pageCount, and "5-8-9" fails because
            // "8-9" is not a number.
            first = left.empty() ? std::optional(1) : number(left);
            last = right.empty() ? std::optional(pageCount) : number(right);
        }
        if (!first || !last || *first > *last) {
            ranges = {{}, "页码范围无法识别：“" + std::string(part) + "”，请写成如 3,5-8 的形式"};
            return ranges;
        }
        if (*first < 1 || *last > pageCount) {
            ranges = {{},
                      "页码“" + std::string(part) + "”超出了图集的页数（共" +
                          std::to_string(pageCount) + "页）"};
            return ranges;
        }
        // `seen` keeps later repeats out while keeping the first order: "5,3-5" gives 5, 3, 4.
        for (int page = *first; page <= *last; ++page)
            if (seen.insert(page).second)
                ranges.pages.push_back(page);
    }
    // Reached when every part was empty, as in ",,".
    if (ranges.pages.empty())
        ranges.error = "没有填写要打印的页码";
    return ranges;
}

} // namespace output
