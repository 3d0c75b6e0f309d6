// Numeric building blocks of the reference picker: rounding, line fits,
// extreme scans, zero points, sliding fits, envelopes and trends.
#ifndef CALFIRST_REFERENCE_NUMERIC_H
#define CALFIRST_REFERENCE_NUMERIC_H

#include <cstdint>

namespace calfirst_reference {

constexpr int kFrameLength = 512;
constexpr int kNoIndex = -999;
// Selects in FitLine whether the rms residual is computed; with kResidualNone the S pointer is not
// dereferenced.
constexpr int kResidualRms = 0;
constexpr int kResidualNone = -1;
// In EstimateTrend a mode other than these two leaves the result of the first sliding fit as it
// is.
constexpr int kTrendFitEnvelope = 3;
constexpr int kTrendFitTwice = 4;

int RoundHalfEven(float x);
int FitLine(const float* values, int first, int last, int kind, float* A, float* B, float* S);
void MaxMinValues(const float* values, int first, int last, float* max, float* min);
void MaxMinIndexed(const float* values, int first, int last, float* max, int* maxIndex,
                   float* min, int* minIndex);
void MaxLineDeviation(const float* values, int first, int last, float A, float B,
                      float* maxDeviation, int* maxIndex);
float FindZeroPoints(const float* values, int first, int last, int* NP_Num,
                     int* AllAbsMaxI_NP, float* NP, float* NP_AbsMax, int* NP_AbsMaxI);

// A, B, CalOk and S are indexed by absolute sample position, so each needs last + 1 entries even
// when first is above 0.
int FitSlidingLines(const float* values, int first, int last, int window, float* A, float* B,
                    std::uint8_t* CalOk, float* S, int* VoidNum);

int ClassifyExtremum(const float* p, int lo, int hi, float level, int pos);
// Both tmpStep here and in EstimateTrend are read and may be rewritten, so a reused variable
// carries the adjusted step into the next call.
void CalEnvelopeCurve(const float* p, int first, int last, int period, int* tmpStep,
                      float* upper, float* lower);

void EstimateTrend(const float* src, int first, int last, int period, float factor, int mode,
                   int* tmpStep, float* dst);

}  // namespace calfirst_reference

#endif
