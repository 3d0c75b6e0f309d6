// Calendar dates and times of day as microseconds since 1970-01-01 UTC, for
// the readers' start times.
#ifndef CALFIRST_READERS_UTC_TIME_H
#define CALFIRST_READERS_UTC_TIME_H

#include <cstdint>
#include <optional>

namespace calfirst_readers {

// The time in the proleptic Gregorian calendar, years 1 to 9999 (no leap
// seconds); nothing for a field out of its range (month 13, day 31 of a
// 30-day month, hour 24, second 60).
std::optional<std::int64_t> UtcMicroseconds(int year, int month, int day, int hour, int minute, int second,
                                            int microsecond = 0);

// The same with the day of the year (1 to 365, or 366 in a leap year).
std::optional<std::int64_t> UtcMicrosecondsOfDayOfYear(int year, int dayOfYear, int hour, int minute, int second);

}  // namespace calfirst_readers

#endif
