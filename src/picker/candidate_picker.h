// The analysis engine: detrending, period, fit-error curves, candidate
// search, and the per-candidate validation and refinement.
#ifndef CALFIRST_CANDIDATE_PICKER_H
#define CALFIRST_CANDIDATE_PICKER_H

#include <cstdint>

#include "numeric/numeric.h"

namespace calfirst {

class CandidatePicker {
public:
    float errorRange;
    float errorRatio[kFrameLength];
    float errorRatioStep[kFrameLength];

    // Driver.
    void PickCandidates(const float* frame, int first, int last, int polarity, int nominalPeriod,
                        int* periodOut, int* countOut, std::uint8_t* candidateValid,
                        float* baseIntercept, float* baseSlope, int* onsetIndex, float* peakLevel,
                        int* peakIndex, float* featureWidth);

    // Front end.
    void EstimatePeriod(const float* frame, int first, int last, int c, float trendFactor, float e,
                        int* tmpST);
    void ComputeErrorRatio(const float* frame, int first, int last, int period, float segmentFactor,
                           float* fitIntercept, float* fitSlope, std::uint8_t* CalOk,
                           float* fitError);
    void FindCandidates(const float* errorRatioIn, const float* errorRatioStepIn, int first,
                        int last, int P, float F, int* count, int* TI_S1R, int* TI_Dif);

    // Validation.
    bool ValidateCandidate(const float* frame, int first, int last, int period, int polarity,
                           const float* fitIntercept, const float* fitSlope,
                           const float* fitError, float errorRangeIn, float ratioPeak,
                           const int* position, std::uint8_t* candidateValid, float* baseIntercept,
                           float* baseSlope, int* onsetIndex, float* peakLevel, int* peakIndex,
                           float* featureWidth);
    void FitBaseline(const float* frame, int lo, int hi, const float* fitIntercept,
                     const float* fitSlope, const float* fitError, int P, float* tmpA, float* tmpB,
                     float* tmpS);
    void LocateCandidateZeroPoints(const float* frame, int first, int last, int P, float f, int pos,
                                   float tmpA, float tmpB, float* F2NP, int* FMaxI, float* FNP,
                                   int* MMaxI, float* BNP, int* BMaxI, float* B2NP);
    void BuildZeroPointTable(const float* frame, int first, int last, int P, float tmpA, float tmpB,
                             float F2NP, float FNP, float BNP, float B2NP, int FMaxI, int MMaxI,
                             int BMaxI, std::uint8_t* candidateValid, int* tmpNPNum, float* tmpNP,
                             float* tmpNPMax, int* tmpNPMaxI);
    void ChooseHalfWave(int P, int polarity, float tmpS, int tmpNPNum, float* tmpNP,
                        const float* tmpNPMax, const int* tmpNPMaxI, int* onsetIndex,
                        float* peakLevel, int* peakIndex, float* featureWidth);
    int FindHalfWaveStart(const float* values, int P, float A, float B, int start, int end);

    // Refinement.
    void RefineCandidate(const float* frame, int first, int last, int P, float a, float b, float w,
                         int* onsetIndex, int* peakIndex);
};

}  // namespace calfirst

#endif
