// The colours the pictures share, so that a good pick, a rejection or the
// waveform look the same in the trace plot and in its panel.
#ifndef CALFIRST_PLOTS_PALETTE_H
#define CALFIRST_PLOTS_PALETTE_H

#include "picking/plots/plot_frame.h"

namespace calfirst_picking {

inline constexpr Colour kWaveBlue{0.10, 0.25, 0.55};     // the waveform, the error ratio
inline constexpr Colour kGoodGreen{0.05, 0.55, 0.20};    // an accepted, good pick
inline constexpr Colour kFairOrange{0.85, 0.50, 0.05};   // a fair pick, a candidate accepted but not reported
inline constexpr Colour kRejectedRed{0.80, 0.10, 0.10};  // a rejection, a poor pick, the peak
inline constexpr Colour kInk{0.10, 0.10, 0.10};          // lines and words

}  // namespace calfirst_picking

#endif
