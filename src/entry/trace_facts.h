// What one analysis found, stage by stage, without its curves: what an
// account of it is built from (calfirst_account.hpp). FactsRecorder fills
// it as an observer of the stages (picker/analysis_observer.h), of one call
// or of one trace of many analysed at once.
#ifndef CALFIRST_TRACE_FACTS_H
#define CALFIRST_TRACE_FACTS_H

#include "context/analysis_context.h"
#include "entry/entry.h"
#include "picker/front_end.h"
#include "validation/validation.h"

namespace calfirst {

// One candidate as validation, refinement and the entry left it.
struct CandidateFacts {
    ValidationWork work;
    CandidateSlot validated;
    CandidateSlot refined;
    CandidateSlot final;
};

struct TraceFacts {
    bool analysed;  // false for a refused call
    bool failed;    // memory ran out
    FrameLayout layout;
    PeriodEstimate period;
    int periodUsed;  // the period the record reports
    float errorRange;
    bool searched;
    int found;  // candidates of the search
    int TI_S1R[kMaxCandidates];
    int TI_Dif[kMaxCandidates];
    float ratioPeak[kMaxCandidates];  // errorRatio at TI_S1R
    CandidateFacts candidates[kMaxCandidates];
    int candidateCount;
};

// Facts before any stage: those of a refused call.
TraceFacts NoFacts();

class FactsRecorder {
public:
    explicit FactsRecorder(TraceFacts* facts) : facts_(facts) {}

    void Detrended(const float* /*trend*/, const float* /*detrended*/, int /*n*/) {}
    void Period(const PeriodEstimate& estimate) { facts_->period = estimate; }
    void Fits(const float* /*fitIntercept*/, const float* /*fitSlope*/, const float* /*fitError*/,
              int /*n*/) {}
    void Candidates(bool searched, int count, const int* TI_S1R, const int* TI_Dif);
    void Validated(int p, const ValidationWork& work, const CandidateSlot& slot);
    void Refined(int p, const CandidateSlot& slot) { facts_->candidates[p].refined = slot; }
    void Analysed(const FrameLayout& layout, const AnalysisContext& ctx);
    void Failed() { facts_->failed = true; }

private:
    TraceFacts* facts_;
};

}  // namespace calfirst

#endif
