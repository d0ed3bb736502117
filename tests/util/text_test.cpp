#include "util/record_id.h"
#include "util/text_fold.h"
#include "util/utf8.h"

#include <gtest/gtest.h>

TEST(Utf8, RoundTripsAndMarksMalformedBytes) {
    for (const std::string text : {"", "16G101-1", "图集 钢筋", "𠀀 beyond the BMP", "１６ｇ"})
        EXPECT_EQ(util::toUtf8(util::toCodePoints(text)), text);
    struct Case {
        std::string bytes;
        std::u32string codes;
    };
    for (const Case& c : {Case{"a\xFF"
                               "b",
                               U"a\uFFFDb"},
                          Case{"\xE5\x9B", U"\uFFFD\uFFFD"}, Case{"\xC0\xAF", U"\uFFFD\uFFFD"},
                          Case{"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},
                          Case{"\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"}}) {
        EXPECT_EQ(util::toCodePoints(c.bytes), c.codes);
    }
}

TEST(TextFold, OneCharacterAsEverySearchComparesIt) {
    EXPECT_EQ(util::foldChar(U'Ａ'), U'a');
    EXPECT_EQ(util::foldChar(U'G'), U'g');
    EXPECT_EQ(util::foldChar(U'－'), U'-');
    EXPECT_EQ(util::foldChar(U'图'), U'图');
    // Malformed bytes pass through narrowing untouched.
    EXPECT_EQ(util::narrowFullWidth("Ａ\xFF１"), "A\xFF"
                                                 "1");
}

TEST(RecordId, DecimalDigitsOnlyWithAnOptionalSign) {
    struct Case {
        const char* id;
        bool unsignedOk, signedOk;
    };
    for (const Case& c :
         {Case{"0", true, true}, Case{"104", true, true}, Case{"-3", false, true},
          Case{"", false, false}, Case{"-", false, false}, Case{"1.0", false, false},
          Case{"１２", false, false}, Case{"1 or 1=1", false, false},
          Case{"12345678901234567890123456789012345678901", false, false}}) {
        EXPECT_EQ(util::isDecimalId(c.id, util::Sign::NotAllowed), c.unsignedOk) << c.id;
        EXPECT_EQ(util::isDecimalId(c.id, util::Sign::Allowed), c.signedOk) << c.id;
    }
}
