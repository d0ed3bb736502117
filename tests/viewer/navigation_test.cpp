#include "viewer/navigation.h"

#include <gtest/gtest.h>

#include <climits>

using namespace viewer;

TEST(PageNumberFromText, ReadsTheLeadingNumber) {
    struct Case {
        const char* text;
        int number;
    };
    for (const Case& c : {Case{"12", 12},
                          Case{"  12abc", 12},
                          Case{"12abc", 12},
                          Case{"abc", 0},
                          Case{"", 0},
                          Case{"-3", -3},
                          Case{"+5", 5},
                          Case{"０", 0},
                          Case{"１２", 12},
                          Case{"－７", -7},
                          Case{"＋８页", 8},
                          Case{"　９", 9},
                          Case{"\t\n 4", 4},
                          Case{"1 2", 1},
                          Case{"- 3", 0},
                          Case{"第3页", 0},
                          Case{"99999999999999", INT_MAX},
                          Case{"-99999999999999", INT_MIN},
                          Case{"\xff\xfe"
                               "7",
                               0},
                          Case{"\xe4", 0}}) {
        EXPECT_EQ(pageNumberFromText(c.text), c.number) << c.text;
    }
}

TEST(PageKeys, FollowThePageBox) {
    struct Case {
        int key, box, count;
        std::optional<int> page;
    };
    for (const Case& c :
         {Case{keyEnter, 0, 10, 0}, Case{keyEnter, -4, 10, -4}, Case{keyEnter, 99, 10, 99},
          Case{keyPageDown, 7, 10, 8}, Case{keyRight, 10, 10, 10}, Case{keyDown, 12, 10, 12},
          Case{keyPageUp, 1, 10, 1}, Case{keyLeft, 0, 10, 0}, Case{keyUp, 5, 10, 4},
          Case{keyHome, 7, 10, 1}, Case{keyEnd, 7, 10, 10}, Case{65, 7, 10, std::nullopt},
          Case{16, 7, 10, std::nullopt}}) {
        EXPECT_EQ(pageForKey(c.key, c.box, c.count), c.page) << c.key << " " << c.box;
    }
}

TEST(PageButtons, PreviousClampsAndNextStopsOnlyExactlyAtTheEnd) {
    EXPECT_EQ(previousPageOf(5), 4);
    EXPECT_EQ(previousPageOf(1), 1);
    EXPECT_EQ(previousPageOf(-7), 1);
    EXPECT_EQ(nextPageOf(9, 10), 10);
    EXPECT_EQ(nextPageOf(10, 10), 10);
    EXPECT_EQ(nextPageOf(12, 10), 13);
    EXPECT_EQ(nextPageOf(INT_MAX, 10), INT_MAX);
}

TEST(OpenStatus, ThreeMessages) {
    EXPECT_EQ(openStatus("", "9", false),
              "图集ID：9,该图集文件不存在，请将图集存储位置添加到Excel配置文件中。");
    EXPECT_EQ(openStatus("/a.pdf", "9", true), "双击打开，图集文件位于：/a.pdf");
    EXPECT_EQ(openStatus("/a.pdf", "9", false), "图集ID：9,该图集文件不存在，请检查：/a.pdf");
}
