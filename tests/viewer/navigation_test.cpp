/*
 * Checks the page-navigation helpers as pure functions: reading a typed page number, turning a key
 * code into a page action, and turning an action or a button press, together with the page box and
 * the page count, into a page. None of them opens a document. Each test feeds plain values and
 * compares the results, so the expectations here are the rules the viewer's page box, keys and
 * buttons keep.
 */
#include "viewer/navigation.h"

#include <QtCore/qnamespace.h>
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include <climits>

using namespace viewer;

TEST(PageNumberFromText, ReadsTheLeadingNumber) {
    struct Case {
        const char* text;
        int number;
    };
    // Leading blanks, the ideographic space among them, are skipped. Full-width digits and signs
    // read as ASCII ones. A sign must touch its digit ("- 3" gives 0), and reading stops at the
    // first non-digit ("1 2" gives 1). Values beyond int clamp to INT_MAX or INT_MIN. Text with no
    // leading number, or with bytes that are not UTF-8 before the digit, gives 0.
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

TEST(PageKeys, ActionsFollowThePageBox) {
    struct Case {
        PageAction action;
        int box, count, page;
    };
    // TakePageBox returns the box as typed, even out of range. Next moves only while box < count,
    // and Previous only while box > 1, so box 10 or 12 of 10 stays put under Next and box 1 or 0
    // stays put under Previous.
    for (const Case& c :
         {Case{PageAction::TakePageBox, 0, 10, 0}, Case{PageAction::TakePageBox, -4, 10, -4},
          Case{PageAction::TakePageBox, 99, 10, 99}, Case{PageAction::Next, 7, 10, 8},
          Case{PageAction::Next, 10, 10, 10}, Case{PageAction::Next, 12, 10, 12},
          Case{PageAction::Previous, 1, 10, 1}, Case{PageAction::Previous, 0, 10, 0},
          Case{PageAction::Previous, 5, 10, 4}, Case{PageAction::First, 7, 10, 1},
          Case{PageAction::Last, 7, 10, 10}}) {
        EXPECT_EQ(pageForAction(c.action, c.box, c.count), c.page)
            << static_cast<int>(c.action) << " " << c.box;
    }
}

// Only the page-key table turns pages. Qt's codes of ! " # $ % & ' ( equal other systems' codes
// of Page Up ... Down, so every printable character is checked.
TEST(PageKeys, OnlyTheTableMapsToActions) {
    const std::map<int, PageAction> table = {
        {Qt::Key_Return, PageAction::TakePageBox}, {Qt::Key_Enter, PageAction::TakePageBox},
        {Qt::Key_PageDown, PageAction::Next},      {Qt::Key_Right, PageAction::Next},
        {Qt::Key_Down, PageAction::Next},          {Qt::Key_PageUp, PageAction::Previous},
        {Qt::Key_Left, PageAction::Previous},      {Qt::Key_Up, PageAction::Previous},
        {Qt::Key_Home, PageAction::First},         {Qt::Key_End, PageAction::Last}};
    for (const auto& [key, action] : table)
        EXPECT_EQ(pageActionForKey(key), action) << key;
    // Codes that must map to no action: every printable ASCII code, F1 to F35, the modifiers and
    // editing keys, and the raw codes 13, 33 to 40 and 0 spelt out by number.
    std::vector<int> others;
    for (int ascii = 0x20; ascii <= 0x7e; ++ascii)
        others.push_back(ascii); // Qt's code of a printable key is its (upper-case) character
    for (int key = Qt::Key_F1; key <= Qt::Key_F35; ++key)
        others.push_back(key);
    for (int key : std::initializer_list<int>{Qt::Key_Shift,
                                              Qt::Key_Control,
                                              Qt::Key_Alt,
                                              Qt::Key_Meta,
                                              Qt::Key_Tab,
                                              Qt::Key_Escape,
                                              Qt::Key_Backspace,
                                              Qt::Key_Delete,
                                              Qt::Key_Insert,
                                              Qt::Key_Space,
                                              13,
                                              33,
                                              34,
                                              35,
                                              36,
                                              37,
                                              38,
                                              39,
                                              40,
                                              0})
        others.push_back(key);
    for (int key : others)
        EXPECT_FALSE(pageActionForKey(key).has_value()) << key;
}

// Buttons differ from keys: previous turns anything below 2 into page 1 (-7 gives 1). Next adds
// one to any page except exactly the last, so 12 of 10 gives 13, and INT_MAX stays INT_MAX instead
// of overflowing.
TEST(PageButtons, PreviousClampsAndNextStopsOnlyExactlyAtTheEnd) {
    EXPECT_EQ(previousPageOf(5), 4);
    EXPECT_EQ(previousPageOf(1), 1);
    EXPECT_EQ(previousPageOf(-7), 1);
    EXPECT_EQ(nextPageOf(9, 10), 10);
    EXPECT_EQ(nextPageOf(10, 10), 10);
    EXPECT_EQ(nextPageOf(12, 10), 13);
    EXPECT_EQ(nextPageOf(INT_MAX, 10), INT_MAX);
}
