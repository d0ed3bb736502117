#include "references/reference_finder.h"

#include "util/text_fold.h"
#include "util/utf8.h"

#include <algorithm>
#include <optional>

namespace references {
namespace {

// Full-width forms, dashes and tildes as their ASCII selves, letters in upper case: how an
// input method or a typesetter may have written a code does not matter.
char32_t folded(char32_t c) {
    c = util::narrowChar(c);
    if ((c >= 0x2010 && c <= 0x2015) || c == 0x2212 || c == 0xFE63)
        c = U'-';
    else if (c == 0x301C || c == 0x223C)
        c = U'~';
    else if (c == 0x3000)
        c = U' ';
    if (c >= U'a' && c <= U'z')
        c -= 32;
    return c;
}

bool isDigit(char32_t c) {
    return c >= U'0' && c <= U'9';
}
bool isLetter(char32_t c) {
    return c >= U'A' && c <= U'Z';
}

std::string foldedCode(std::string_view code) {
    std::u32string out;
    for (const char32_t c : util::toCodePoints(code))
        out += folded(c);
    return util::toUtf8(out);
}

// The page's characters folded, with where each line ends.
class Scan {
public:
    explicit Scan(const pdf::PageText& text) : text_(text) {
        chars_.reserve(text.chars.size());
        for (const pdf::TextChar& c : text.chars)
            chars_.push_back(folded(c.code));
    }
    size_t size() const { return chars_.size(); }
    char32_t at(size_t i) const { return i < chars_.size() ? chars_[i] : 0; }
    bool lineEndsAt(size_t i) const { return text_.chars[i].lineEnd; }
    size_t skipBlanks(size_t i) const {
        while (i < chars_.size() && chars_[i] == U' ')
            ++i;
        return i;
    }
    // The boxes of the characters [first, end), one a line.
    std::vector<Box> boxes(size_t first, size_t end) const {
        std::vector<Box> out;
        bool open = false;
        for (size_t i = first; i < end; ++i) {
            const pdf::TextChar& c = text_.chars[i];
            if (!open) {
                out.push_back({c.x0, c.y0, c.x1, c.y1});
                open = true;
            } else {
                Box& box = out.back();
                box = {std::min(box.x0, c.x0), std::min(box.y0, c.y0), std::max(box.x1, c.x1),
                       std::max(box.y1, c.y1)};
            }
            if (c.lineEnd)
                open = false;
        }
        return out;
    }

private:
    const pdf::PageText& text_;
    std::u32string chars_;
};

// A number of at most four digits at `i`; its end in `end`.
std::optional<int> numberAt(const Scan& scan, size_t i, size_t& end) {
    int value = 0;
    size_t n = 0;
    while (n < 5 && isDigit(scan.at(i + n)))
        value = value * 10 + static_cast<int>(scan.at(i + n++) - U'0');
    if (n == 0 || n > 4)
        return std::nullopt;
    end = i + n;
    return value;
}

struct Pages {
    int first = 0, last = 0;
    size_t end = 0;
};

// "第15页", "第2-15页", "第3～5页", "第3至5页", "P15", "P.15" at `i` (blanks allowed between).
std::optional<Pages> pagesAt(const Scan& scan, size_t i) {
    i = scan.skipBlanks(i);
    const bool written = scan.at(i) == U'第';
    if (!written && scan.at(i) != U'P')
        return std::nullopt;
    size_t at = scan.skipBlanks(i + 1);
    if (!written && scan.at(at) == U'.')
        at = scan.skipBlanks(at + 1);
    size_t end = 0;
    const auto first = numberAt(scan, at, end);
    if (!first || *first < 1)
        return std::nullopt;
    Pages pages{*first, *first, end};
    at = scan.skipBlanks(end);
    if (const char32_t c = scan.at(at); c == U'-' || c == U'~' || c == U'至') {
        size_t rangeEnd = 0;
        if (const auto last = numberAt(scan, scan.skipBlanks(at + 1), rangeEnd)) {
            pages.last = std::max(*last, pages.first);
            pages.end = rangeEnd;
            at = scan.skipBlanks(rangeEnd);
        }
    }
    if (written) {
        if (scan.at(at) != U'页')
            return std::nullopt;
        pages.end = at + 1;
    } else if (isDigit(scan.at(pages.end)) || isLetter(scan.at(pages.end))) {
        return std::nullopt;
    }
    return pages;
}

// The end of the code grammar at `i` (two digits, one to four letters, three digits, and a
// number of one or two digits after a dash), or 0. `stopAt`: a line ends there, the code may not
// run past it.
size_t codeEnd(const Scan& scan, size_t i, size_t stopAt) {
    auto at = [&](size_t k) { return k < stopAt ? scan.at(k) : char32_t{0}; };
    if (!isDigit(at(i)) || !isDigit(at(i + 1)))
        return 0;
    size_t k = i + 2, letters = 0;
    while (letters < 5 && isLetter(at(k)))
        ++k, ++letters;
    if (letters < 1 || letters > 4)
        return 0;
    for (int d = 0; d < 3; ++d, ++k)
        if (!isDigit(at(k)))
            return 0;
    if (isDigit(at(k)))
        return 0; // more digits: another kind of number
    if (at(k) == U'-' && isDigit(at(k + 1))) {
        size_t digits = 1;
        while (digits < 3 && isDigit(at(k + 1 + digits)))
            ++digits;
        if (digits > 2)
            return 0;
        k += 1 + digits;
    }
    return k;
}

std::string asciiOf(const Scan& scan, size_t first, size_t end) {
    std::string out;
    for (size_t i = first; i < end; ++i)
        out += static_cast<char>(scan.at(i));
    return out;
}

// Where the line holding `i` ends (one past its last character).
size_t lineEndAfter(const Scan& scan, size_t i) {
    while (i < scan.size() && !scan.lineEndsAt(i))
        ++i;
    return std::min(i + 1, scan.size());
}

// The known code at `i`: within its line first; else run on into the next line, for a code
// that a line break split. `end` hears where it ends.
const std::string* knownCodeAt(const Scan& scan, size_t i, const KnownCodes& known, size_t& end) {
    const size_t lineEnd = lineEndAfter(scan, i);
    if (const size_t e = codeEnd(scan, i, lineEnd); e != 0) {
        if (const std::string* code = known.find(asciiOf(scan, i, e))) {
            end = e;
            return code;
        }
    }
    if (lineEnd >= scan.size())
        return nullptr;
    const size_t e = codeEnd(scan, i, lineEndAfter(scan, lineEnd));
    if (e <= lineEnd)
        return nullptr; // it does not run into the next line
    const std::string* code = known.find(asciiOf(scan, i, e));
    if (code)
        end = e;
    return code;
}

bool precededBy(const Scan& scan, size_t i, std::u32string_view word) {
    if (i < word.size())
        return false;
    for (size_t k = 0; k < word.size(); ++k)
        if (scan.at(i - word.size() + k) != word[k])
            return false;
    return true;
}

} // namespace

void KnownCodes::add(std::string_view code) {
    if (!code.empty())
        byFolded_.emplace(foldedCode(code), std::string(code));
}

const std::string* KnownCodes::find(std::string_view folded) const {
    const auto found = byFolded_.find(std::string(folded));
    return found == byFolded_.end() ? nullptr : &found->second;
}

std::vector<PageReference> findReferences(const pdf::PageText& text, const KnownCodes& known,
                                          const std::string& ownCode, int pageCount) {
    std::vector<PageReference> found;
    const Scan scan(text);
    auto ownPage = [&](size_t first, const Pages& pages) {
        if (pages.first <= pageCount)
            found.push_back({std::string(), pages.first, std::min(pages.last, pageCount),
                             scan.boxes(first, pages.end)});
    };
    for (size_t i = 0; i < scan.size(); ++i) {
        const char32_t c = scan.at(i);
        const bool wordStart = i == 0 || scan.lineEndsAt(i - 1) ||
                               !(isDigit(scan.at(i - 1)) || isLetter(scan.at(i - 1)));
        if (isDigit(c) && wordStart && known.size() > 0) {
            size_t end = 0;
            const std::string* code = knownCodeAt(scan, i, known, end);
            if (!code)
                continue;
            const auto pages = pagesAt(scan, end);
            if (*code == ownCode) {
                if (pages)
                    ownPage(i, *pages);
            } else if (pages) {
                found.push_back({*code, pages->first, pages->last, scan.boxes(i, pages->end)});
            } else {
                found.push_back({*code, 0, 0, scan.boxes(i, end)});
            }
            i = (pages ? pages->end : end) - 1;
        } else if (c == U'第') {
            // A page of its own: "见第8页", "本图集第2-15页" (that phrase underlined with it).
            size_t lead = i;
            while (lead > 0 && scan.at(lead - 1) == U' ')
                --lead;
            const bool ownAtlas = precededBy(scan, lead, U"本图集");
            if (!ownAtlas && !precededBy(scan, lead, U"见"))
                continue;
            if (const auto pages = pagesAt(scan, i)) {
                ownPage(ownAtlas ? lead - 3 : i, *pages);
                i = pages->end - 1;
            }
        }
    }
    return found;
}

} // namespace references
