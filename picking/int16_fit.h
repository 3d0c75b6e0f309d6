// Brings a trace into the int16 samples the picker takes.
#ifndef CALFIRST_PICKING_INT16_FIT_H
#define CALFIRST_PICKING_INT16_FIT_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "calfirst_readers.h"

namespace calfirst_picking {

struct Int16Trace {
    std::vector<std::int16_t> samples;
    double scale = 1.0;                    // int16 units per file unit
    std::optional<double> sampleInterval;  // seconds
    double delay = 0.0;                    // seconds
    std::size_t clipped = 0;               // samples pushed past the int16 range
};

// Samples in int16 with their time axis, as the pick takes them; they stay
// their owner's.
struct Int16Samples {
    const std::int16_t* data = nullptr;
    std::size_t count = 0;
    std::optional<double> sampleInterval;
    double delay = 0.0;
};

inline Int16Samples SamplesOf(const Int16Trace& trace) {
    return {trace.samples.data(), trace.samples.size(), trace.sampleInterval, trace.delay};
}

// Samples that are all whole numbers in the int16 range pass unchanged;
// others are multiplied so that the largest magnitude becomes 32767, or by
// the given scale (int16 units per file unit), rounded to nearest and
// saturated. fallbackInterval stands in when the trace has none. Throws
// ReadError, saying why, for a trace without samples, a sample that is not
// finite, a factor that is not (samples too small for any, or a scale too
// large for the file's unit), or a trace the picker cannot take.
Int16Trace FitInt16(const calfirst_readers::Trace& trace, std::optional<double> scale,
                    std::optional<double> fallbackInterval);

// The same for a trace that a reader may have given as int16 values
// (ReadOptions::int16): those pass unchanged, taken from the trace.
Int16Trace TakeInt16(calfirst_readers::Trace& trace, std::optional<double> scale,
                     std::optional<double> fallbackInterval);

}  // namespace calfirst_picking

#endif
