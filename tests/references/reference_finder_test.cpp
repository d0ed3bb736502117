#include "references/reference_finder.h"

#include <QString>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A page whose lines are written one under another, each character in a 10-point cell.
pdf::PageText pageOf(const std::vector<std::string>& lines) {
    pdf::PageText text;
    for (size_t line = 0; line < lines.size(); ++line) {
        const std::u32string chars = QString::fromStdString(lines[line]).toStdU32String();
        for (size_t column = 0; column < chars.size(); ++column)
            text.chars.push_back({chars[column], column * 10.0f, line * 20.0f, column * 10.0f + 10,
                                  line * 20.0f + 10, column + 1 == chars.size()});
    }
    return text;
}

// "code pages [boxes]" for each reference, the code "本图集" for the atlas's own.
std::string described(const std::vector<references::PageReference>& found) {
    std::string out;
    for (const auto& reference : found) {
        out += reference.code.empty() ? "本图集" : reference.code;
        if (reference.firstPage)
            out += " " + std::to_string(reference.firstPage) +
                   (reference.lastPage != reference.firstPage
                        ? "-" + std::to_string(reference.lastPage)
                        : "");
        for (const auto& box : reference.boxes)
            out += " [" + std::to_string(static_cast<int>(box.x0) / 10) + "," +
                   std::to_string(static_cast<int>(box.y0) / 20) + "," +
                   std::to_string(static_cast<int>(box.x1) / 10) + "]";
        out += ";";
    }
    return out;
}

} // namespace

TEST(References, BecomeTheRightLinksOrNone) {
    references::KnownCodes known;
    for (const char* code : {"22G101-1", "22G101-3", "16G101-1", "16G101", "23G101-11", "12S10"})
        known.add(code);
    struct Case {
        std::vector<std::string> lines;
        std::string expected; // columns and line of each box: [first, line, past the last]
    } cases[] = {
        {{"详见22G101-3"}, "22G101-3 [2,0,10];"},
        {{"见16G101-1第15页"}, "16G101-1 15 [1,0,13];"},
        {{"见22G101-3 第2-15页。"}, "22G101-3 2-15 [1,0,16];"},
        {{"22G101-3第3～5页", "16G101 P.12"}, "22G101-3 3-5 [0,0,13];16G101 12 [0,1,11];"},
        {{"本图集第2-15页"}, "本图集 2-15 [0,0,9];"},
        {{"做法见第8页，另见第80页"}, "本图集 8 [3,0,6];"},    // the atlas has 20 pages
        {{"22G101-1第5页", "22G101-1"}, "本图集 5 [0,0,11];"}, // the atlas's own code
        {{"第3页", "共5页", "见第0页"}, ""},
        {{"详见99X999、22G101-2"}, ""},   // codes the catalogue does not know
        {{"122G101-3", "G22G101-3"}, ""}, // inside another word
        {{"22G101-31", "22G1013"}, ""},
        {{"详见22G101-", "3第5页"}, "22G101-3 5 [2,0,9] [0,1,4];"},
        {{"详见22G", "101-3"}, "22G101-3 [2,0,5] [0,1,5];"},
        {{"见16G101-1", "2.钢筋"}, "16G101-1 [1,0,9];"}, // the line's own code, not 16G101-12
        {{"见23G101-1", "1"}, "23G101-11 [1,0,9] [0,1,1];"},
        {{"见２２Ｇ１０１－３第１页"}, "22G101-3 1 [1,0,12];"}, // full-width, as typed
        {{"详见22g101—3"}, "22G101-3 [2,0,10];"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines.front());
        EXPECT_EQ(described(references::findReferences(pageOf(c.lines), known, "22G101-1", 20)),
                  c.expected);
    }
}

TEST(References, NoneWithoutACatalogue) {
    const auto page = pageOf({"详见22G101-3第5页", "见第2页"});
    EXPECT_EQ(described(references::findReferences(page, {}, "", 9)), "本图集 2 [1,1,4];");
}
