#include "picking/energy_onset.h"

#include <algorithm>

namespace calfirst_picking {
namespace {

// Frame samples: the first kSettle give the baseline and the starting
// long-term energy, so that an arrival from sample kSettle on can trigger.
// The short window of four keeps noise from reaching the trigger ratio.
constexpr int kSettle = 12;
constexpr double kShort = 4.0;
constexpr double kLong = 32.0;
constexpr double kTrigger = 8.0;
// Floor of the long-term energy in int16 units squared, so that a trace
// that is exactly constant before the arrival still has a finite ratio.
constexpr double kQuiet = 1.0;

// A wave crosses back over the baseline within a period; a drift that
// outgrows the noise does not.
bool CrossesBack(const std::vector<float>& frame, int at, int period, double baseline) {
    const bool above = frame[at] > baseline;
    const int last = std::min(static_cast<int>(frame.size()) - 1, at + period);
    for (int j = at + 1; j <= last; ++j)
        if ((frame[j] > baseline) != above) return true;
    return false;
}

}  // namespace

std::optional<int> EnergyOnset(const std::vector<float>& frame, int end, int period) {
    end = std::min(end, static_cast<int>(frame.size()));
    if (end <= kSettle) return std::nullopt;
    double baseline = 0.0;
    for (int i = 0; i < kSettle; ++i) baseline += frame[i];
    baseline /= kSettle;
    double longTerm = 0.0;
    for (int i = 0; i < kSettle; ++i) longTerm += (frame[i] - baseline) * (frame[i] - baseline);
    longTerm = std::max(longTerm / kSettle, kQuiet);
    double shortTerm = longTerm;
    for (int i = kSettle; i < end; ++i) {
        const double e = (frame[i] - baseline) * (frame[i] - baseline);
        shortTerm += (e - shortTerm) / kShort;
        if (shortTerm > kTrigger * longTerm && CrossesBack(frame, i, period, baseline)) return i;
        longTerm += (e - longTerm) / kLong;
    }
    return std::nullopt;
}

}  // namespace calfirst_picking
