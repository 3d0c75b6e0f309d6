/*
 * Turns sample indexes, half-wave widths and axis times into seconds, hertz and UTC microseconds,
 * and prints the last as text. Nothing is shared between calls. A missing input gives an empty
 * result, so SampleTime's answer can go straight into UtcAt, and what UtcAt returns lies in the
 * years UtcText expects.
 */
#include "picking/sample_time.h"

#include <cmath>
#include <cstdio>

#include "picking/number_text.h"

namespace calfirst_picking {

std::optional<double> SampleTime(std::int64_t index, std::optional<double> sampleInterval, double delay) {
    if (!sampleInterval) return std::nullopt;
    return RoundToSignificant(delay + static_cast<double>(index) * *sampleInterval, 15);
}

std::optional<double> HalfWaveFrequency(float width, std::optional<double> sampleInterval) {
    // Written as a negation so that a NaN width is turned away too.
    if (!sampleInterval || !(width > 0.0f)) return std::nullopt;
    // A half-wave is half a period: 5 samples at 1 ms make a period of 10 ms, so 100 Hz. A zero
    // interval gives infinity, caught below.
    const double frequency = 1.0 / (2.0 * width * *sampleInterval);
    if (!std::isfinite(frequency)) return std::nullopt;
    return frequency;
}

namespace {

constexpr std::int64_t kMicrosecondsPerDay = 86400LL * 1000000;
// 0001-01-01T00:00:00Z and 9999-12-31T23:59:59.999999Z.
constexpr std::int64_t kEarliest = -62135596800LL * 1000000;
constexpr std::int64_t kLatest = 253402300800LL * 1000000 - 1;

}  // namespace

std::optional<std::int64_t> UtcAt(std::optional<std::int64_t> start, std::optional<double> seconds) {
    if (!start || *start < kEarliest || *start > kLatest || !seconds || !std::isfinite(*seconds)) return std::nullopt;
    const double offset = std::nearbyint(*seconds * 1e6);
    // Must come before the cast, which is undefined for a double beyond 64 bits; it also keeps the
    // sum below from overflowing.
    if (std::fabs(offset) > static_cast<double>(kLatest - kEarliest)) return std::nullopt;
    const std::int64_t at = *start + static_cast<std::int64_t>(offset);
    if (at < kEarliest || at > kLatest) return std::nullopt;
    return at;
}

std::string UtcText(std::int64_t microseconds) {
    std::int64_t days = microseconds / kMicrosecondsPerDay;
    std::int64_t ofDay = microseconds % kMicrosecondsPerDay;
    // Division truncates toward zero, so times before 1970 leave a negative remainder: -1 becomes
    // day -1 with 86399999999 us, the last microsecond of 1969.
    if (ofDay < 0) {
        ofDay += kMicrosecondsPerDay;
        --days;
    }
    // Howard Hinnant's civil-from-days rule.
    const std::int64_t z = days + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t dayOfEra = z - era * 146097;
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Months count from March, which puts the leap day last. Day 0 of 1970 has dayOfYear 306, so
    // shifted is 10: January 1, in the year after yearOfEra's.
    const std::int64_t shifted = (5 * dayOfYear + 2) / 153;
    const std::int64_t day = dayOfYear - (153 * shifted + 2) / 5 + 1;
    const std::int64_t month = shifted < 10 ? shifted + 3 : shifted - 9;
    const std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    const std::int64_t second = ofDay / 1000000;
    char text[128];
    std::snprintf(text, sizeof text, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lld.%06lldZ", static_cast<long long>(year),
                  static_cast<long long>(month), static_cast<long long>(day), static_cast<long long>(second / 3600),
                  static_cast<long long>(second / 60 % 60), static_cast<long long>(second % 60),
                  static_cast<long long>(ofDay % 1000000));
    return text;
}

}  // namespace calfirst_picking
