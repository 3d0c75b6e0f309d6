#include "context/analysis_context.h"

namespace calfirst {

void AnalysisContext::RunAnalysis(const std::int16_t* frameSamples, int first, int last) {
    for (int i = first; i <= last; ++i) frame[i] = static_cast<float>(frameSamples[i]);
    SetDefaults();
    picker.PickCandidates(frame, 0, kFrameLength - 1, polarity, nominalPeriod, &period,
                          &candidateCount, candidateValid, baseIntercept, baseSlope, onsetIndex,
                          peakLevel, peakIndex, featureWidth);
}

void AnalysisContext::SetDefaults() {
    candidateCount = 0;
    for (int p = 0; p < kMaxCandidates; ++p) {
        candidateValid[p] = 0;
        baseIntercept[p] = 0.0f;
        baseSlope[p] = 0.0f;
        onsetIndex[p] = 0;
        peakLevel[p] = 0.0f;
        peakIndex[p] = 0;
        featureWidth[p] = 0.0f;
        spareMeasure[p] = 0.0f;
    }
    period = 26;
    resultFactor = 1.0f;
    nominalPeriod = kNominalPeriod;
    polarity = 1;
}

}  // namespace calfirst
