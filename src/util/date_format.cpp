/*
 * Converts between automation dates and calendar times, and formats them with picture strings. An
 * automation date counts days from 30 December 1899, with the fraction giving the time of day.
 * formatDateTime picks a style's date and time pictures for the requested part, turns hh into HH
 * for a 24-hour clock, converts the given or current time and fills each picture through
 * formatPicture. Values outside the supported range give no calendar time and an empty text.
 */
#include "util/date_format.h"

#include <array>
#include <cmath>
#include <ctime>
#include <langinfo.h>
#include <string_view>

namespace util {
namespace {

// Days from 1970-01-01 to a proleptic Gregorian date, and back (H. Hinnant's algorithms).
constexpr long long daysFromCivil(long long y, unsigned m, unsigned d) {
    // Counting the year from March puts the leap day last, so January and February belong to the
    // year before.
    y -= m <= 2;
    // Eras are 400-year cycles; the subtraction makes the division round down for negative years.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

CalendarTime civilFromDays(long long z) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long y = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    CalendarTime t;
    t.year = static_cast<int>(y + (m <= 2));
    t.month = static_cast<int>(m);
    t.day = static_cast<int>(d);
    return t;
}

// Day 0 of automation dates, counted in days from 1970.
constexpr long long automationEpoch = daysFromCivil(1899, 12, 30);
constexpr double firstDay = -657434.0;       // 1 January 100
constexpr double lastDay = 2958465.99999999; // 31 December 9999, end of day

struct StylePictures {
    std::string_view date, time, monthDay, hourMinute, minuteSecond;
};
constexpr std::array<StylePictures, 4> stylePictures{{
    {"yyyy年MM月dd日 ", "hh时mm分ss秒", "MM月dd日", "hh时mm分", "mm分ss秒"},
    {"yyyy-MM-dd ", "hh:mm:ss", "MM-dd", "hh:mm", "mm:ss"},
    {"yyyy/MM/dd ", "hh/mm/ss", "MM/dd", "hh/mm", "mm/ss"},
    {"yyyyMMdd", "hhmmss", "MMdd", "hhmm", "mmss"},
}};

// Strips spaces only, at both ends; an all-space text gives an empty one.
std::string trimSpaces(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

// Writes the value's magnitude zero-padded to at least `digits`: 7 with 2 digits gives 07, while
// 12345 with 4 stays 12345.
void appendNumber(std::string& out, int value, int digits) {
    std::string number = std::to_string(value < 0 ? -value : value);
    if (static_cast<int>(number.size()) < digits)
        number.insert(0, static_cast<size_t>(digits) - number.size(), '0');
    out += number;
}

} // namespace

std::optional<CalendarTime> calendarFromAutomationDate(double value) {
    // NaN, infinities and values outside the supported range give nothing.
    if (!std::isfinite(value) || value < firstDay || value > lastDay)
        return std::nullopt;
    // The whole part counts days; the fraction is the time of day, also for dates before 1899.
    const double wholeDays = std::trunc(value);
    // The fraction's magnitude counts the seconds: -1.25 gives whole day -1 and 0.25 of a day,
    // that is 06:00 on 29 December 1899.
    long long seconds = std::llround(std::fabs(value - wholeDays) * 86400.0);
    long long days = static_cast<long long>(wholeDays);
    if (seconds >= 86400) { // rounding reached midnight
        // Example: 0.9999999 rounds to 86400 seconds, so it becomes second 0 of day 1, 31 December
        // 1899.
        seconds -= 86400;
        days += value < 0 ? -1 : 1;
    }
    CalendarTime t = civilFromDays(automationEpoch + days);
    t.hour = static_cast<int>(seconds / 3600);
    t.minute = static_cast<int>(seconds / 60 % 60);
    t.second = static_cast<int>(seconds % 60);
    return t;
}

double automationDateFromCalendar(const CalendarTime& t) {
    const double days = static_cast<double>(
        daysFromCivil(t.year, static_cast<unsigned>(t.month), static_cast<unsigned>(t.day)) -
        automationEpoch);
    const double fraction = (t.hour * 3600.0 + t.minute * 60.0 + t.second) / 86400.0;
    // Negative days carry the time subtracted, matching the reading above: 29 December 1899 06:00
    // gives -1 - 0.25 = -1.25.
    return days < 0 ? days - fraction : days + fraction;
}

double currentAutomationDate() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // tm_year counts from 1900 and tm_mon from 0, hence the offsets below.
    localtime_r(&now, &local);
    return automationDateFromCalendar({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                       local.tm_hour, local.tm_min, local.tm_sec});
}

std::string formatPicture(const std::string& picture, const CalendarTime& t) {
    std::string out;
    const std::string_view p = picture;
    // Tokens are matched at each position in this order; any other byte is copied as it is, so
    // multi-byte UTF-8 passes through one byte at a time.
    for (size_t i = 0; i < p.size();) {
        auto startsWith = [&](std::string_view token) {
            return p.substr(i, token.size()) == token;
        };
        if (startsWith("yyyy")) {
            appendNumber(out, t.year, 4);
            i += 4;
        } else if (startsWith("MM")) {
            appendNumber(out, t.month, 2);
            i += 2;
        } else if (startsWith("dd")) {
            appendNumber(out, t.day, 2);
            i += 2;
        } else if (startsWith("HH")) {
            appendNumber(out, t.hour, 2);
            i += 2;
        } else if (startsWith("hh")) {
            appendNumber(out, t.hour % 12 == 0 ? 12 : t.hour % 12, 2);
            i += 2;
        } else if (startsWith("mm")) {
            appendNumber(out, t.minute, 2);
            i += 2;
        } else if (startsWith("ss")) {
            appendNumber(out, t.second, 2);
            i += 2;
        } else {
            out += p[i++];
        }
    }
    return out;
}

bool localeUsesTwentyFourHourClock() {
    // A locale whose time format shows the hour with %H, %k, %T or %R counts the day in 24 hours.
    const std::string_view format = nl_langinfo(T_FMT);
    return format.find("%H") != std::string_view::npos ||
           format.find("%k") != std::string_view::npos ||
           format.find("%T") != std::string_view::npos ||
           format.find("%R") != std::string_view::npos;
}

std::string formatDateTime(std::optional<double> time, std::optional<int> style,
                           std::optional<int> part, Clock clock) {
    // A missing style, or one outside 0 to 3, uses style 0.
    const int styleIndex = style && *style >= 0 && *style <= 3 ? *style : 0;
    const StylePictures& pictures = stylePictures[static_cast<size_t>(styleIndex)];
    std::string datePicture, timePicture;
    // Part 1 gives the date, 2 month and day, 3 the time, 4 hours and minutes, 5 minutes and
    // seconds; anything else gives date and time.
    switch (part.value_or(0)) {
    case 1:
        datePicture = trimSpaces(pictures.date);
        break;
    case 2:
        datePicture = pictures.monthDay;
        break;
    case 3:
        timePicture = pictures.time;
        break;
    case 4:
        timePicture = pictures.hourMinute;
        break;
    case 5:
        timePicture = pictures.minuteSecond;
        break;
    default:
        datePicture = pictures.date;
        timePicture = pictures.time;
        break;
    }
    const bool twentyFour = clock == Clock::FromLocale ? localeUsesTwentyFourHourClock()
                                                       : clock == Clock::TwentyFourHour;
    // Every hh becomes HH, so afternoon hours are written as they are: at 15:04 the picture hh:mm
    // gives 15:04 rather than 03:04.
    if (twentyFour)
        for (size_t at = timePicture.find("hh"); at != std::string::npos;
             at = timePicture.find("hh", at + 2))
            timePicture.replace(at, 2, "HH");

    // Without a time, the current local time is used.
    const auto calendar = calendarFromAutomationDate(time ? *time : currentAutomationDate());
    if (!calendar)
        return {};
    // Both pictures are filled from the same calendar time and joined by one space, even when one
    // of them is empty.
    return formatPicture(datePicture, *calendar) + " " + formatPicture(timePicture, *calendar);
}

} // namespace util
