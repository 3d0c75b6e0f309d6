#include "context/analysis_context.h"

namespace calfirst {

void AnalysisContext::RunAnalysis(const std::int16_t* frameSamples, int first, int last) {
    NoObserver none;
    RunAnalysis(frameSamples, first, last, none, DefaultKernelSet());
}

void AnalysisContext::SetDefaults() {
    candidateCount = 0;
    for (CandidateSlot& slot : slots) slot = CandidateSlot{0, 0.0f, 0.0f, 0, 0.0f, 0, 0.0f, 0.0f};
    period = 26;
    resultFactor = 1.0f;
    nominalPeriod = kNominalPeriod;
    polarity = 1;
}

}  // namespace calfirst
