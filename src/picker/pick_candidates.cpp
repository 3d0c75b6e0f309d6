#include "picker/pick_candidates.h"

#include "picker/front_end.h"

namespace calfirst {

bool LiesOnOneLine(const float* frame, int first, int last) {
    if (last <= first) return true;
    const double step = static_cast<double>(frame[first + 1]) - static_cast<double>(frame[first]);
    for (int i = first + 2; i <= last; ++i) {
        const double rise = static_cast<double>(frame[i]) - static_cast<double>(frame[first]);
        if (rise != static_cast<double>(i - first) * step) return false;
    }
    return true;
}

float FitErrorRange(const float* fitError, int first, int last, const KernelSet& set) {
    float S1Max = 0.0f;
    float S1Min = 0.0f;
    MaxMinValues(fitError, first, last, &S1Max, &S1Min, set);
    return FitErrorRangeOf(S1Max, S1Min);
}

float FitErrorRangeOf(float S1Max, float S1Min) {
    const double maxD = static_cast<double>(S1Max);
    if (maxD < 1e-9) return 1.0f;
    if (maxD * 0.02 > static_cast<double>(S1Min)) return 50.0f;
    return static_cast<float>(maxD / static_cast<double>(S1Min));
}

void CandidatePicker::PickCandidates(const float* frame, int first, int last, int polarity,
                                     int nominalPeriod, int* periodOut, int* countOut,
                                     CandidateSlot* slots, const KernelSet& set) {
    NoObserver none;
    PickCandidates(frame, first, last, polarity, nominalPeriod, periodOut, countOut, slots, none,
                   set);
}

}  // namespace calfirst
