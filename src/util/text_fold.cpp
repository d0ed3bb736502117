#include "util/text_fold.h"

#include "util/utf8.h"

namespace util {
std::string narrowFullWidth(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        char32_t code;
        size_t length;
        const bool decoded = decodeUtf8At(text, at, code, length);
        if (decoded && narrowChar(code) != code)
            out += static_cast<char>(narrowChar(code));
        else if (decoded && code == 0x3000)
            out += ' ';
        else
            out.append(text.substr(at, length));
        at += length;
    }
    return out;
}

std::string foldForSearch(std::string_view text) {
    std::string folded;
    const std::string narrow = narrowFullWidth(text);
    folded.reserve(narrow.size());
    for (size_t at = 0; at < narrow.size(); ++at) {
        const char c = narrow[at];
        if (c == '-' || c == ' ' || c == '\t' || c == '\n' || c == '\r')
            continue;
        // The em and en dashes (U+2014, U+2013) and the ideographic dash marks readers type.
        if (narrow.compare(at, 3, "\xE2\x80\x94") == 0 ||
            narrow.compare(at, 3, "\xE2\x80\x93") == 0) {
            at += 2;
            continue;
        }
        folded += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return folded;
}

} // namespace util
