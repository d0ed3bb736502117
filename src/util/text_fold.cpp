#include "util/text_fold.h"

namespace util {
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
