// The reference picker: driver, period, ratio curves, search, validation
// and refinement, one member or free function per stage.
#ifndef CALFIRST_REFERENCE_PICKER_H
#define CALFIRST_REFERENCE_PICKER_H

#include <cstdint>

#include "reference_calfirst.h"
#include "reference_numeric.h"

namespace calfirst_reference {

// Used as the period in CalEnvelopeCurve, 26 gives a scan half-width of 13, a classification reach
// of 6 and a merge distance of 13.
constexpr int kNominalPeriod = 26;
// As the factor in EstimateTrend, 2 turns a period of 26 into a window of 52, which the sliding
// fit widens to 53 samples.
constexpr float kTrendFactor = 2.0f;
constexpr float kPeriodBandFactor = 1.75f;
constexpr float kCandidateWindowFactor = 1.5f;

bool ZeroPointMissing(float z);
bool ZeroPointPresent(float z);

float EstimatePeriodFromHalfWaves(const float* frame, int first, int last, int c, float e,
                                  int wFirst, int wLast, float wIn, float amplitudeFraction,
                                  int n, float wNb);
// Both buffers are non-const, so do not count on their contents surviving the call.
int SpectralPeakBin(float* re, float* im, int k);

void WindowedRatio(const float* values, int first, int last, int seg, float* out);

void FindFlatRoof(const float* values, int first, int last, float level, int pos, int* bin,
                  int* end);
bool FindMaxForth(const float* values, int start, int end, float trough, float minPeak,
                  float* pv, int* pp);
bool FindMaxBack(const float* values, int start, int end, float trough, float minPeak,
                 float* pv, int* pp);
int LocateT0(const float* ratio, int first, int last, int P);

bool CheckRatioGate(float errorRange, float ratioPeak);
// The row type fixes the stride at eight floats. A caller's table must be declared with eight
// columns even if fewer are in use, and columns must not exceed eight.
void SortRowsByColumn(float (*table)[8], int key, int rows, int columns);
void ComputeMovingAverage(const float* src, float* dst, int first, int last, int length);
// direction -1 walks towards lower indices, +1 towards higher ones.
void NextZeroPoint(const float* curve, int lo, int hi, int s, float A, float B, int direction,
                   float* z, float* peakMagnitude, int* peakIndex);
int FindPeakBefore(const float* frame, int first, int P, float A, float B, int s);
int FindPeakAfter(const float* frame, int last, int P, float A, float B, int s);

void SmoothedLineDeviation(const float* frame, float a, float b, float* out, int s, int e,
                           int* win);
int NextLocalMaximum(const float* y, int e, int from);

// Holds the error curves as public members, so one object carries them from call to call. Both
// arrays sit inside the object, 1024 floats together, which matters when a picker is placed on the
// stack.
class CandidatePicker {
public:
    float errorRange = 0.0f;
    // Both curves start zeroed and have a fixed length, so an index into them must stay within
    // 0..511.
    float errorRatio[kFrameLength] = {};
    float errorRatioStep[kFrameLength] = {};

    // Results leave through raw pointers that carry no length, so the caller has to provide arrays
    // that are large enough.
    void PickCandidates(const float* frame, int first, int last, int polarity,
                        int nominalPeriod, int* periodOut, int* countOut,
                        std::uint8_t* candidateValid, float* baseIntercept, float* baseSlope,
                        int* onsetIndex, float* peakLevel, int* peakIndex,
                        float* featureWidth);

    void EstimatePeriod(const float* frame, int first, int last, int c, float trendFactor,
                        float e, int* out);
    void ComputeErrorRatio(const float* frame, int first, int last, int period,
                           float segmentFactor, float* fitIntercept, float* fitSlope,
                           std::uint8_t* CalOk, float* fitError);
    void FindCandidates(const float* ratio, const float* ratioStep, int first, int last, int P,
                        float F, int* count, int* TI_S1R, int* TI_Dif);
    // The errorRange parameter hides the member of the same name; inside the body, the member is
    // reachable only as this->errorRange.
    bool ValidateCandidate(const float* frame, int first, int last, int period, int polarity,
                           const float* fitIntercept, const float* fitSlope,
                           const float* fitError, float errorRange, float ratioPeak,
                           const int* position, std::uint8_t* candidateValid,
                           float* baseIntercept, float* baseSlope, int* onsetIndex,
                           float* peakLevel, int* peakIndex, float* featureWidth);
    // The line and error handed out through tmpA, tmpB and tmpS reappear as value inputs of the
    // stages declared below, so they have to be filled before those stages run.
    void FitBaseline(const float* frame, int lo, int hi, const float* fitIntercept,
                     const float* fitSlope, const float* fitError, int P, float* tmpA,
                     float* tmpB, float* tmpS);
    void LocateCandidateZeroPoints(const float* frame, int first, int last, int P, float f,
                                   int pos, float tmpA, float tmpB, float* F2NP, int* FMaxI,
                                   float* FNP, int* MMaxI, float* BNP, int* BMaxI,
                                   float* B2NP);
    // Takes by value the zero points and peak indices that LocateCandidateZeroPoints hands out,
    // and fills the table that ChooseHalfWave takes.
    void BuildZeroPointTable(const float* frame, int first, int last, int P, float tmpA,
                             float tmpB, float F2NP, float FNP, float BNP, float B2NP,
                             int FMaxI, int MMaxI, int BMaxI, std::uint8_t* candidateValid,
                             int* tmpNPNum, float* tmpNP, float* tmpNPMax, int* tmpNPMaxI);
    // tmpNP is non-const here while the peak arrays are const, so the zero point column may be
    // altered by the call.
    void ChooseHalfWave(int P, int polarity, float tmpS, int tmpNPNum, float* tmpNP,
                        const float* tmpNPMax, const int* tmpNPMaxI, int* onsetIndex,
                        float* peakLevel, int* peakIndex, float* featureWidth);
    int FindHalfWaveStart(const float* values, int P, float A, float B, int start, int end);
    void RefineCandidate(const float* frame, int first, int last, int P, float a, float b,
                         float w, int* onsetIndex, int* peakIndex);

    // Receives the intermediates of the next run when set.
    AnalysisTrace* trace = nullptr;

private:
    // The class declares no destructor, so destroying a picker frees neither this object nor
    // trace. Copying a picker copies both pointers, and the two copies then share the same
    // targets.
    CandidateTrace* current_ = nullptr;
};

}  // namespace calfirst_reference

#endif
