// The observer that keeps, during one run of the analysis, what the account
// needs: the facts of every stage (entry/trace_facts.h) and the curves.
// The hooks copy into space reserved beforehand, so they never allocate
// inside the pipeline and cannot change what the run does. The account is
// built from the facts once the run is over (AccountFromFacts).
#ifndef CALFIRST_ACCOUNT_RECORDER_H
#define CALFIRST_ACCOUNT_RECORDER_H

#include "calfirst_account.hpp"
#include "context/analysis_context.h"
#include "entry/entry.h"
#include "entry/trace_facts.h"
#include "picker/front_end.h"
#include "validation/validation.h"

namespace calfirst {

class AccountRecorder {
public:
    // Reserves the account's curves; may throw std::bad_alloc.
    AccountRecorder(AnalysisAccount* account, std::int32_t sampleCount);

    void Detrended(const float* trend, const float* detrended, int n);
    void Period(const PeriodEstimate& estimate) { facts_.Period(estimate); }
    void Fits(const float* fitIntercept, const float* fitSlope, const float* fitError, int n);
    void Candidates(bool searched, int count, const int* TI_S1R, const int* TI_Dif) {
        facts_.Candidates(searched, count, TI_S1R, TI_Dif);
    }
    void Validated(int p, const ValidationWork& work, const CandidateSlot& slot) {
        facts_.Validated(p, work, slot);
    }
    void Refined(int p, const CandidateSlot& slot) { facts_.Refined(p, slot); }
    void Analysed(const FrameLayout& layout, const AnalysisContext& ctx);
    void Failed() { facts_.Failed(); }

    // The rest of the account, from what the run left and what it returned.
    void Finish(bool returned, const CalFirstResult* out);

private:
    AnalysisAccount* account_;
    TraceFacts found_;
    FactsRecorder facts_;
};

// The account of a run from its facts: all but the curves, which the
// account's frame must already hold for the quality of each pick; its words
// too when words is true.
void AccountFromFacts(const TraceFacts& facts, bool returned, const CalFirstResult* out,
                      bool words, AnalysisAccount* account);

}  // namespace calfirst

#endif
