#pragma once
// Date and time display texts in four styles.
#include <optional>
#include <string>

namespace util {

struct CalendarTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// Days since 30 December 1899, the fraction being the time of day. Nothing when out of the range
// 1 January 100 .. 31 December 9999 or not a number.
std::optional<CalendarTime> calendarFromAutomationDate(double value);
double automationDateFromCalendar(const CalendarTime& time);
double currentAutomationDate();

enum class Clock { TwelveHour, TwentyFourHour, FromLocale };

// Styles: 0 Chinese units, 1 dashes and colons, 2 slashes, 3 digits only; outside 0..3 counts as 0.
// Part selector: 1 date, 2 month and day, 3 time, 4 hour and minute, 5 minute and second, other
// values date and time. The result is the date text, one space, and the time text.
std::string formatDateTime(std::optional<double> time = std::nullopt,
                           std::optional<int> style = std::nullopt,
                           std::optional<int> part = std::nullopt, Clock clock = Clock::FromLocale);

// Expands a picture: yyyy MM dd hh HH mm ss; every other character is copied.
std::string formatPicture(const std::string& picture, const CalendarTime& time);

bool localeUsesTwentyFourHourClock();

} // namespace util
