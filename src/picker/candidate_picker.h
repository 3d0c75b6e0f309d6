// The analysis engine: it owns the fit-error curves and drives the stages,
// which are free functions of their own folders.
#ifndef CALFIRST_CANDIDATE_PICKER_H
#define CALFIRST_CANDIDATE_PICKER_H

#include <cstdint>

#include "context/candidate_slot.h"
#include "numeric/numeric.h"

namespace calfirst {

class CandidatePicker {
public:
    float errorRange;
    float errorRatio[kFrameLength];
    float errorRatioStep[kFrameLength];

    // Driver: the period into *periodOut, the number of accepted candidates
    // into *countOut, each candidate into its slot of slots[kMaxCandidates].
    void PickCandidates(const float* frame, int first, int last, int polarity, int nominalPeriod,
                        int* periodOut, int* countOut, CandidateSlot* slots,
                        const KernelSet& set = DefaultKernelSet());
    // The same on a kernel set with an observer of every stage
    // (picker/pick_candidates.h).
    template <class Observer>
    void PickCandidates(const float* frame, int first, int last, int polarity, int nominalPeriod,
                        int* periodOut, int* countOut, CandidateSlot* slots, Observer& observer,
                        const KernelSet& set);

    // Fit-error curves: the per-index fits into the caller's arrays, the
    // curves into errorRatio and errorRatioStep.
    void ComputeErrorRatio(const float* frame, int first, int last, int period, float segmentFactor,
                           float* fitIntercept, float* fitSlope, std::uint8_t* CalOk,
                           float* fitError, const KernelSet& set = DefaultKernelSet());
};

}  // namespace calfirst

#endif
