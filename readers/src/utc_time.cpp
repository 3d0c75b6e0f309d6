/*
 * Turns calendar fields into microseconds since 1970 by counting whole days and adding the time of
 * day, with ranges checked up front because the day arithmetic checks nothing itself.
 */
#include "utc_time.h"

namespace calfirst_readers {
namespace {

constexpr std::int64_t kMicrosecondsPerDay = 86400LL * 1000000;

bool LeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && LeapYear(year) ? 29 : kDays[month - 1];
}

// Days from 1970-01-01 to the date (negative before), by Howard Hinnant's
// days-from-civil rule.
std::int64_t DaysFromCivil(int year, int month, int day) {
    // Years run from March here, so a leap day comes last and shifts no later month; January and
    // February belong to the year before.
    const int y = year - (month <= 2 ? 1 : 0);
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yearOfEra = y - era * 400;
    const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 1970-01-01 has y 1969, era 4, yearOfEra 369 and dayOfYear 306, so 584388 + 135080 - 719468
    // gives 0.
    return static_cast<std::int64_t>(era) * 146097 + dayOfEra - 719468;
}

std::optional<std::int64_t> TimeOfDay(int hour, int minute, int second, int microsecond) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || microsecond < 0 ||
        microsecond > 999999) {
        return std::nullopt;
    }
    // 60LL makes the sum 64-bit: a day's last microsecond, 86399999999, would overflow 32 bits.
    return ((hour * 60LL + minute) * 60 + second) * 1000000 + microsecond;
}

}  // namespace

std::optional<std::int64_t> UtcMicroseconds(int year, int month, int day, int hour, int minute, int second,
                                            int microsecond) {
    // The month is tested before DaysInMonth, which indexes its table with month - 1 unchecked.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) {
        return std::nullopt;
    }
    const std::optional<std::int64_t> time = TimeOfDay(hour, minute, second, microsecond);
    if (!time) return std::nullopt;
    return DaysFromCivil(year, month, day) * kMicrosecondsPerDay + *time;
}

std::optional<std::int64_t> UtcMicrosecondsOfDayOfYear(int year, int dayOfYear, int hour, int minute, int second) {
    if (year < 1 || year > 9999 || dayOfYear < 1 || dayOfYear > (LeapYear(year) ? 366 : 365)) return std::nullopt;
    const std::optional<std::int64_t> time = TimeOfDay(hour, minute, second, 0);
    if (!time) return std::nullopt;
    // Day 1 is 1 January itself, hence the - 1: day 32 of 1970 is 31 days on, 1 February.
    return (DaysFromCivil(year, 1, 1) + dayOfYear - 1) * kMicrosecondsPerDay + *time;
}

}  // namespace calfirst_readers
