#include "picking/grade.h"

#include <algorithm>
#include <cmath>

namespace calfirst_picking {
namespace {

constexpr double kGoodAgreement = 0.5;   // periods between the onset and the located arrival
constexpr double kFairAgreement = 1.0;
constexpr double kFinestPeriod = 6.0;    // frame samples a period spans at least for a good pick
constexpr double kLeastSnrDb = 0.0;

// Per grade, and below and above a signal-to-noise ratio of 10 dB: periods
// and strides in the uncertainty, added in quadrature.
struct Spread {
    double perPeriod, perStride;
};
constexpr double kClearSnrDb = 10.0;
constexpr Spread kSpread[3][2] = {{{0.3, 3.0}, {0.03, 1.5}},    // good: faint, clear
                                  {{0.44, 3.0}, {0.46, 1.0}},   // fair
                                  {{2.4, 3.0}, {1.7, 3.0}}};    // poor

// The shorter of the two periods, in samples, so that a long one of either
// does not excuse a disagreement; none where neither is known.
std::optional<double> PeriodOf(const GradeFacts& facts) {
    std::optional<double> period;
    if (facts.located) period = facts.located->period;
    if (facts.period) {
        const double analysed = static_cast<double>(*facts.period) * facts.stride;
        period = period ? std::min(*period, analysed) : analysed;
    }
    return period;
}

}  // namespace

const char* GradeName(Grade grade) {
    switch (grade) {
        case Grade::kGood: return "good";
        case Grade::kFair: return "fair";
        case Grade::kPoor: break;
    }
    return "poor";
}

Grade GradePick(const GradeFacts& facts) {
    const bool heard = facts.snrDb && *facts.snrDb >= kLeastSnrDb;
    if (facts.slot != 0) return heard && !facts.underSampled ? Grade::kFair : Grade::kPoor;
    if (!facts.located || facts.underSampled) return Grade::kPoor;
    const double period = *PeriodOf(facts);
    const double agreement = std::fabs(static_cast<double>(facts.onsetIndex - facts.located->onset)) / period;
    const bool fine = facts.located->period / facts.stride >= kFinestPeriod;
    if (agreement <= kGoodAgreement && fine && heard && !facts.shortPretrigger) return Grade::kGood;
    return agreement <= kFairAgreement ? Grade::kFair : Grade::kPoor;
}

double PickUncertainty(const GradeFacts& facts, Grade grade) {
    const bool clear = facts.snrDb && *facts.snrDb >= kClearSnrDb;
    const Spread& spread = kSpread[static_cast<int>(grade)][clear ? 1 : 0];
    const double period = PeriodOf(facts).value_or(0.0);
    return std::hypot(spread.perPeriod * period, spread.perStride * facts.stride);
}

}  // namespace calfirst_picking
