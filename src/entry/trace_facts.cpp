#include "entry/trace_facts.h"

namespace calfirst {

TraceFacts NoFacts() {
    TraceFacts facts{};
    facts.layout = FrameLayout{1, 0};
    return facts;
}

void FactsRecorder::Candidates(bool searched, int count, const int* TI_S1R, const int* TI_Dif) {
    facts_->searched = searched;
    facts_->found = count;
    for (int p = 0; p < count; ++p) {
        facts_->TI_S1R[p] = TI_S1R[p];
        facts_->TI_Dif[p] = TI_Dif[p];
    }
}

void FactsRecorder::Validated(int p, const ValidationWork& work, const CandidateSlot& slot) {
    facts_->candidates[p].work = work;
    facts_->candidates[p].validated = slot;
    facts_->candidates[p].refined = slot;
}

void FactsRecorder::Analysed(const FrameLayout& layout, const AnalysisContext& ctx) {
    facts_->analysed = true;
    facts_->layout = layout;
    facts_->periodUsed = ctx.period;
    facts_->errorRange = ctx.picker.errorRange;
    facts_->candidateCount = ctx.candidateCount;
    for (int p = 0; p < kMaxCandidates; ++p) facts_->candidates[p].final = ctx.slots[p];
    for (int p = 0; p < facts_->found; ++p) {
        facts_->ratioPeak[p] = ctx.picker.errorRatio[facts_->TI_S1R[p]];
    }
}

}  // namespace calfirst
