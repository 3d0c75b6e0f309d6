// Where in a trace its first arrival lies, told from the samples at full
// resolution, so that the exact analysis can be aimed at it: the analysis
// sees a long record only through a coarse stride, and sees nothing in the
// first two periods of its frame. The locator picks nothing itself.
#ifndef CALFIRST_PICKING_ARRIVAL_LOCATOR_H
#define CALFIRST_PICKING_ARRIVAL_LOCATOR_H

#include <cstddef>
#include <cstdint>
#include <optional>

namespace calfirst_picking {

struct LocatedArrival {
    std::int64_t onset = 0;      // where the signal's level changes, before its strongest part
    std::int64_t strongest = 0;  // the sample that deviates most from the trace's mean
    double period = 0.0;         // the dominant period about the strongest part, in samples
};

// Nothing for a trace without a change to find (constant, or too short).
std::optional<LocatedArrival> LocateArrival(const std::int16_t* samples, std::size_t count);

}  // namespace calfirst_picking

#endif
