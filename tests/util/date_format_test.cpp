#include "util/date_format.h"

#include <gtest/gtest.h>

using util::Clock;
using util::formatDateTime;

namespace {
const double afternoon = util::automationDateFromCalendar({2019, 11, 21, 14, 5, 9});
const double justAfterMidnight = util::automationDateFromCalendar({2019, 11, 21, 0, 30, 0});
} // namespace

struct FormatCase {
    std::optional<int> style;
    std::optional<int> part;
    Clock clock;
    double time;
    const char* expected;
};

TEST(FormatDateTime, StylesAndParts) {
    const FormatCase cases[] = {
        {std::nullopt, 1, Clock::TwentyFourHour, afternoon, "2019年11月21日 "},
        {0, 0, Clock::TwentyFourHour, afternoon, "2019年11月21日  14时05分09秒"},
        {1, 0, Clock::TwentyFourHour, afternoon, "2019-11-21  14:05:09"},
        {2, 0, Clock::TwentyFourHour, afternoon, "2019/11/21  14/05/09"},
        {3, 0, Clock::TwentyFourHour, afternoon, "20191121 140509"},
        {1, 3, Clock::TwelveHour, afternoon, " 02:05:09"},
        {1, 3, Clock::TwentyFourHour, afternoon, " 14:05:09"},
        {1, 2, Clock::TwentyFourHour, afternoon, "11-21 "},
        {0, 4, Clock::TwentyFourHour, afternoon, " 14时05分"},
        {3, 5, Clock::TwentyFourHour, afternoon, " 0509"},
        {2, 1, Clock::TwentyFourHour, afternoon, "2019/11/21 "},
        {5, 1, Clock::TwentyFourHour, afternoon, "2019年11月21日 "},
        {-1, 3, Clock::TwentyFourHour, afternoon, " 14时05分09秒"},
        {1, 9, Clock::TwentyFourHour, afternoon, "2019-11-21  14:05:09"},
        {1, 4, Clock::TwelveHour, justAfterMidnight, " 12:30"},
        {1, 4, Clock::TwentyFourHour, justAfterMidnight, " 00:30"},
        {1, 1, Clock::TwentyFourHour, 0.0, "1899-12-30 "},
        {1, 0, Clock::TwentyFourHour, -1.25, "1899-12-29  06:00:00"},
        {1, 1, Clock::TwentyFourHour, 43790.5, "2019-11-21 "},
        {1, 0, Clock::TwentyFourHour, 1e9, ""},
        {1, 0, Clock::TwentyFourHour, -1e7, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "style " << c.style.value_or(-99) << " part "
                                          << c.part.value_or(-99) << " time " << c.time);
        EXPECT_EQ(formatDateTime(c.time, c.style, c.part, c.clock), c.expected);
    }
}

TEST(FormatDateTime, WithoutTimeFormatsNow) {
    const std::string today = formatDateTime(std::nullopt, 0, 1);
    ASSERT_EQ(today.size(), std::string("2019年11月21日 ").size());
    EXPECT_EQ(today.back(), ' ');
    EXPECT_NE(today.find("年"), std::string::npos);
}

TEST(FormatDateTime, CalendarRoundTripAcrossCenturies) {
    for (const util::CalendarTime t :
         {util::CalendarTime{100, 1, 1, 0, 0, 0}, util::CalendarTime{1900, 2, 28, 23, 59, 59},
          util::CalendarTime{2000, 2, 29, 12, 0, 1},
          util::CalendarTime{9999, 12, 31, 23, 59, 59}}) {
        const auto back = util::calendarFromAutomationDate(util::automationDateFromCalendar(t));
        ASSERT_TRUE(back);
        EXPECT_EQ(util::formatPicture("yyyy-MM-dd HH:mm:ss", *back),
                  util::formatPicture("yyyy-MM-dd HH:mm:ss", t));
    }
}
