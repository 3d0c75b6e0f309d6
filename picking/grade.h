// How far to trust a pick: good, fair or poor, by rules over what the
// analysis and the arrival locator know of it. The rules and the figures
// they were tuned to are in docs/accuracy.md.
#ifndef CALFIRST_PICKING_GRADE_H
#define CALFIRST_PICKING_GRADE_H

#include <optional>

#include "picking/arrival_locator.h"

namespace calfirst_picking {

enum class Grade { kGood, kFair, kPoor };

// "good", "fair", "poor".
const char* GradeName(Grade grade);

struct GradeFacts {
    int slot = 0;
    std::int32_t onsetIndex = 0;       // the whole trace's samples
    std::optional<double> snrDb;       // none without a noise window
    bool underSampled = false;         // the half-wave spans fewer than two frame samples
    bool shortPretrigger = false;      // the trace warns of an arrival the analysis could not see
    int stride = 1;                    // of the analysed stretch
    std::optional<std::int32_t> period;  // frame samples, measured or nominal
    std::optional<LocatedArrival> located;
};

// Slot 0, the first arrival: good where the located arrival lies within
// half a period of the onset, the period spans at least six frame samples,
// the signal-to-noise ratio is at least 0 dB and nothing warns; fair where
// they agree within a period and the half-wave is not under-sampled; poor
// otherwise. Later slots, which nothing corroborates, are fair at best:
// fair with a signal-to-noise ratio of at least 0 dB, poor otherwise.
Grade GradePick(const GradeFacts& facts);

// The pick's uncertainty in samples, a one-sigma figure: about two picks in
// three lie within it of the true onset. It grows with the period (the
// shorter of the located and the analysed one) and with the stride, by
// factors of each grade, larger below a signal-to-noise ratio of 10 dB,
// tuned on generated arrivals (docs/accuracy.md).
double PickUncertainty(const GradeFacts& facts, Grade grade);

}  // namespace calfirst_picking

#endif
