// Times and frequencies from sample counts, and times on the clock: one
// rule for every pick, row and binding, so that they never disagree on an
// edge case.
#ifndef CALFIRST_PICKING_SAMPLE_TIME_H
#define CALFIRST_PICKING_SAMPLE_TIME_H

#include <cstdint>
#include <optional>
#include <string>

namespace calfirst_picking {

// The time of a sample on the trace's time axis, in seconds: the delay of
// sample 0 plus the index times the interval, to fifteen significant
// digits, so that 298 samples of 20 us are 0.00596 s and not the float
// noise 0.005960000000000001; none without an interval.
std::optional<double> SampleTime(std::int64_t index, std::optional<double> sampleInterval, double delay);

// The frequency, in Hz, of a half-wave `width` samples wide; none without
// an interval, for a width that is not above 0, or where it is not finite.
std::optional<double> HalfWaveFrequency(float width, std::optional<double> sampleInterval);

// The UTC of a time on the trace's axis, seconds from its time zero, for
// a trace whose time zero is start (microseconds since 1970-01-01 UTC): to
// the nearest microsecond; none without either, or outside the years 1 to
// 9999.
std::optional<std::int64_t> UtcAt(std::optional<std::int64_t> start, std::optional<double> seconds);

// ISO 8601 in UTC with microseconds, "2018-03-07T03:12:45.010000Z", of a
// time in the years 1 to 9999.
std::string UtcText(std::int64_t microseconds);

}  // namespace calfirst_picking

#endif
