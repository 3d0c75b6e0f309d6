// Straightforward scalar second implementation of the first-arrival picker,
// written stage by stage for cross-checks and as the speed baseline.
// ReferenceCalFirst behaves like ZUXCalFirst bit for bit; the traced variant
// also returns the intermediates of the run, to find where two runs part.
#ifndef CALFIRST_REFERENCE_CALFIRST_H
#define CALFIRST_REFERENCE_CALFIRST_H

#include <cstdint>
#include <vector>

#include "calfirst.h"

namespace calfirst_reference {

constexpr int kMaxCandidates = 3;

// One candidate as validation and refinement saw it.
struct CandidateTrace {
    int peakRatioIndex = 0;  // TI_S1R
    int changeIndex = 0;     // TI_Dif
    float ratioPeak = 0.0f;
    bool gate = false;
    int baseLo = 0;
    int baseHi = 0;
    float tmpA = 0.0f;
    float tmpB = 0.0f;
    float tmpS = 0.0f;
    float F2NP = 0.0f;
    float FNP = 0.0f;
    float BNP = 0.0f;
    float B2NP = 0.0f;
    int FMaxI = 0;
    int MMaxI = 0;
    int BMaxI = 0;
    int tmpNPNum = 0;
    float tmpNP[4] = {0, 0, 0, 0};  // after the missing ends were replaced
    float tmpNPMax[4] = {0, 0, 0, 0};
    int tmpNPMaxI[4] = {0, 0, 0, 0};
    std::uint8_t valid = 0;
    int onsetValidated = 0;  // before refinement
    int peakValidated = 0;
    float peakLevel = 0.0f;
    float featureWidth = 0.0f;
    bool refined = false;
    int onsetRefined = 0;
    int peakRefined = 0;
};

struct AnalysisTrace {
    std::vector<float> frame;
    std::vector<float> trend;
    std::vector<float> detrended;
    std::vector<float> fitIntercept;
    std::vector<float> fitSlope;
    std::vector<float> fitError;
    std::vector<float> errorRatio;
    std::vector<float> errorRatioStep;
    int period = 0;
    float errorRange = 0.0f;
    bool straightLine = false;
    int candidateNum = 0;  // tmpTINum
    CandidateTrace candidates[kMaxCandidates];
    int candidateCount = 0;
    std::uint8_t candidateValid[kMaxCandidates] = {0, 0, 0};  // before the padding rule
    int stride = 0;
};

bool ReferenceCalFirst(const std::int16_t* samples, std::int32_t sampleCount,
                       CalFirstResult* out);

// As ReferenceCalFirst; trace (may be null) receives the intermediates.
bool ReferenceCalFirstTraced(const std::int16_t* samples, std::int32_t sampleCount,
                             CalFirstResult* out, AnalysisTrace* trace);

}  // namespace calfirst_reference

#endif
