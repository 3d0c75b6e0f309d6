// The object of one analysis: frame, parameters, candidate slots and picker.
#ifndef CALFIRST_ANALYSIS_CONTEXT_H
#define CALFIRST_ANALYSIS_CONTEXT_H

#include <cstdint>

#include "context/candidate_slot.h"
#include "numeric/numeric.h"
#include "picker/candidate_picker.h"
#include "picker/pick_candidates.h"

namespace calfirst {

class AnalysisContext {
public:
    std::int32_t candidateCount;
    CandidateSlot slots[kMaxCandidates];
    std::int32_t period;
    float resultFactor;
    std::int32_t nominalPeriod;
    std::int32_t polarity;
    float frame[kFrameLength];
    CandidatePicker picker;

    // Converts frameSamples[first..last] into the frame and analyses the
    // whole frame 0..511.
    void RunAnalysis(const std::int16_t* frameSamples, int first, int last);
    // The same on a kernel set with an observer of every stage.
    template <class Observer>
    void RunAnalysis(const std::int16_t* frameSamples, int first, int last, Observer& observer,
                     const KernelSet& set);
    void SetDefaults();
};

template <class Observer>
void AnalysisContext::RunAnalysis(const std::int16_t* frameSamples, int first, int last,
                                  Observer& observer, const KernelSet& set) {
    for (int i = first; i <= last; ++i) frame[i] = static_cast<float>(frameSamples[i]);
    SetDefaults();
    picker.PickCandidates(frame, 0, kFrameLength - 1, polarity, nominalPeriod, &period,
                          &candidateCount, slots, observer, set);
}

}  // namespace calfirst

#endif
