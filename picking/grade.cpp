#include "picking/grade.h"

#include <algorithm>
#include <cmath>

namespace calfirst_picking {
namespace {

constexpr double kGoodAgreement = 0.5;   // periods between the onset and the located arrival
constexpr double kFairAgreement = 1.0;
constexpr double kFinestPeriod = 6.0;    // frame samples a period spans at least for a good pick
constexpr double kLeastSnrDb = 0.0;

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
    // The shorter of the two periods, so that a long one of either does not excuse a disagreement.
    double period = facts.located->period;
    if (facts.period) period = std::min(period, static_cast<double>(*facts.period) * facts.stride);
    const double agreement = std::fabs(static_cast<double>(facts.onsetIndex - facts.located->onset)) / period;
    const bool fine = facts.located->period / facts.stride >= kFinestPeriod;
    if (agreement <= kGoodAgreement && fine && heard && !facts.shortPretrigger) return Grade::kGood;
    return agreement <= kFairAgreement ? Grade::kFair : Grade::kPoor;
}

}  // namespace calfirst_picking
