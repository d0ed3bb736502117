#pragma once
// Text compared the way a reader means it: full-width forms as their narrow counterparts, and,
// for searching, without letter case, dashes or blanks.
#include <string>
#include <string_view>

namespace util {

// A full-width ASCII form (Ａ, １, －) as its narrow counterpart; everything else unchanged.
constexpr char32_t narrowChar(char32_t c) {
    return c >= 0xFF01 && c <= 0xFF5E ? c - 0xFF01 + 0x21 : c;
}
// Narrowed, and ASCII letters in lower case: one character as every search compares it.
constexpr char32_t foldChar(char32_t c) {
    c = narrowChar(c);
    return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
}

// Full-width ASCII forms and the ideographic space narrowed, everything else unchanged.
std::string narrowFullWidth(std::string_view text);

// Narrowed, ASCII letters in lower case, and dashes (- － — –) and blanks dropped: "16G101-1",
// "１６ｇ１０１－１" and "16g 1011" all fold to "16g1011". Other text is kept as it is.
std::string foldForSearch(std::string_view text);

} // namespace util
