#include "seg2_time.h"

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "parse_number.h"
#include "utc_time.h"

namespace calfirst_readers {
namespace {

// The whole text as a number of one to `most` digits.
std::optional<int> Digits(std::string_view text, std::size_t most) {
    if (text.empty() || text.size() > most) return std::nullopt;
    int value = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

std::optional<int> Month(std::string_view text) {
    if (const std::optional<int> number = Digits(text, 2)) return number;
    static const char* const kNames[12] = {"JANUARY", "FEBRUARY", "MARCH",     "APRIL",   "MAY",      "JUNE",
                                           "JULY",    "AUGUST",   "SEPTEMBER", "OCTOBER", "NOVEMBER", "DECEMBER"};
    std::string upper;
    for (char c : text) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (int m = 0; m < 12; ++m) {
        const std::string_view name = kNames[m];
        if (upper.size() >= 3 && upper.size() <= name.size() && name.compare(0, upper.size(), upper) == 0) return m + 1;
    }
    return std::nullopt;
}

// The text split at each `mark`.
std::vector<std::string_view> Fields(std::string_view text, char mark) {
    std::vector<std::string_view> fields;
    for (std::size_t pos = 0;;) {
        const std::size_t end = text.find(mark, pos);
        fields.push_back(text.substr(pos, end - pos));
        if (end == std::string_view::npos) return fields;
        pos = end + 1;
    }
}

struct Date {
    int year = 0, month = 0, day = 0;
};

std::optional<Date> ParseDate(std::string_view text) {
    const std::vector<std::string_view> fields = Fields(TrimSpaces(text), '/');
    if (fields.size() != 3 || fields[2].size() != 4) return std::nullopt;
    const std::optional<int> day = Digits(fields[0], 2), month = Month(fields[1]), year = Digits(fields[2], 4);
    if (!day || !month || !year) return std::nullopt;
    return Date{*year, *month, *day};
}

struct TimeOfDay {
    int hour = 0, minute = 0, second = 0, microsecond = 0;
};

std::optional<TimeOfDay> ParseTime(std::string_view text) {
    const std::vector<std::string_view> fields = Fields(TrimSpaces(text), ':');
    if (fields.size() < 2 || fields.size() > 3) return std::nullopt;
    TimeOfDay time;
    const std::optional<int> hour = Digits(fields[0], 2), minute = Digits(fields[1], 2);
    if (!hour || !minute) return std::nullopt;
    time.hour = *hour;
    time.minute = *minute;
    if (fields.size() == 3) {
        const std::string_view seconds = fields[2];
        const std::size_t point = seconds.find('.');
        const std::optional<int> whole = Digits(seconds.substr(0, point), 2);
        if (!whole) return std::nullopt;
        time.second = *whole;
        if (point != std::string_view::npos) {
            // Microseconds: the first six digits of the fraction.
            const std::string_view fraction = seconds.substr(point + 1);
            if (!Digits(fraction, fraction.size()) || fraction.empty()) return std::nullopt;
            std::string six(fraction.substr(0, 6));
            six.resize(6, '0');
            time.microsecond = *Digits(six, 6);
        }
    }
    return time;
}

}  // namespace

std::optional<std::int64_t> Seg2StartTime(const std::optional<PlacedString>& date,
                                          const std::optional<PlacedString>& time, std::vector<Warning>& warnings) {
    if (!date && !time) return std::nullopt;
    const auto unreadable = [&](const PlacedString& given, const char* name, const char* form) {
        warnings.push_back({"unreadable-time", "byte " + std::to_string(given.offset) + ": " + name + " '" +
                                                   given.value + "' is not " + form + "; the start time is unknown"});
        return std::optional<std::int64_t>();
    };
    const std::optional<Date> day = date ? ParseDate(date->value) : std::nullopt;
    if (date && !day) return unreadable(*date, "ACQUISITION_DATE", "a date (day/month/year)");
    const std::optional<TimeOfDay> clock = time ? ParseTime(time->value) : std::nullopt;
    if (time && !clock) return unreadable(*time, "ACQUISITION_TIME", "a time of day (hours:minutes:seconds)");
    if (!day || !clock) return std::nullopt;
    const std::optional<std::int64_t> start =
        UtcMicroseconds(day->year, day->month, day->day, clock->hour, clock->minute, clock->second, clock->microsecond);
    if (!start) {
        warnings.push_back({"unreadable-time", "byte " + std::to_string(date->offset) + ": ACQUISITION_DATE '" +
                                                   date->value + "' and ACQUISITION_TIME '" + time->value +
                                                   "' are no time of the calendar; the start time is unknown"});
    }
    return start;
}

}  // namespace calfirst_readers
