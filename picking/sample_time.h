// Times and frequencies from sample counts: one rule for every pick, row
// and binding, so that they never disagree on an edge case.
#ifndef CALFIRST_PICKING_SAMPLE_TIME_H
#define CALFIRST_PICKING_SAMPLE_TIME_H

#include <cstdint>
#include <optional>

namespace calfirst_picking {

// The time of a sample on the trace's time axis, in seconds: the delay of
// sample 0 plus the index times the interval, to fifteen significant
// digits, so that 298 samples of 20 us are 0.00596 s and not the float
// noise 0.005960000000000001; none without an interval.
std::optional<double> SampleTime(std::int64_t index, std::optional<double> sampleInterval, double delay);

// The frequency, in Hz, of a half-wave `width` samples wide; none without
// an interval, for a width that is not above 0, or where it is not finite.
std::optional<double> HalfWaveFrequency(float width, std::optional<double> sampleInterval);

}  // namespace calfirst_picking

#endif
