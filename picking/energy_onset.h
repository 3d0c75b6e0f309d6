// A plain energy detector, to tell when the library cannot see an arrival
// that is there: a recursive STA/LTA on the frame the library analyses.
#ifndef CALFIRST_PICKING_ENERGY_ONSET_H
#define CALFIRST_PICKING_ENERGY_ONSET_H

#include <optional>
#include <vector>

namespace calfirst_picking {

// The first frame index below end where the short-term energy exceeds the
// long-term energy by the trigger ratio, both counted from the mean of the
// first samples, and the frame crosses back over that mean within the
// period (frame samples); none before the detector has settled.
std::optional<int> EnergyOnset(const std::vector<float>& frame, int end, int period);

}  // namespace calfirst_picking

#endif
