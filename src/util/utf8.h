#pragma once
// UTF-8 program text to and from code points.
#include <string>
#include <string_view>

namespace util {

// Decodes the sequence at `at` into `code` and sets `length` to its bytes. A malformed or cut
// sequence gives false, with `length` 1 and `code` the lone byte: the caller chooses what to do.
bool decodeUtf8At(std::string_view text, size_t at, char32_t& code, size_t& length);
// The code points of `text`; malformed bytes become U+FFFD, one each.
std::u32string toCodePoints(std::string_view text);
void appendUtf8(std::string& out, char32_t code);
std::string toUtf8(std::u32string_view text);

} // namespace util
