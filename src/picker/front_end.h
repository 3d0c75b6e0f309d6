// Stages of the picker front end that keep no state of the picker.
#ifndef CALFIRST_FRONT_END_H
#define CALFIRST_FRONT_END_H

#include "numeric/kernel_set.h"

namespace calfirst {

// How the period of one frame came about.
struct PeriodEstimate {
    float halfWaveValue;  // the half-wave estimate, or its failure value -1, -2 or -3
    bool spectrumTried;   // the half-wave estimate failed and the spectrum was asked
    int judged;           // the value r that the band judged
    int tmpST;            // the period the rest of the run uses: r, or c outside the band
};

// The constants of EstimatePeriodFromHalfWaves as the period stage gives
// them.
struct HalfWaveParameters {
    int c;
    float e;
    int wFirst;
    int wLast;
    float wIn;
    float amplitudeFraction;
    int n;
    float wNb;
};
HalfWaveParameters PeriodStageHalfWaves(int first, int last, int c, float e);
// The window step of the period stage's slow trend for nominal period c.
int SlowTrendStep(int c);
// Whether the half-wave estimate v failed so that the spectrum is asked.
bool CallsForSpectrum(float v);
// The period from the half-wave estimate v: the band's judgement of v, or
// of the spectrum's period where v failed.
PeriodEstimate JudgePeriod(float v, const float* frame, int first, int last, int c, float e,
                           const KernelSet& set = DefaultKernelSet());

// The accepted period of the frame, always written.
void EstimatePeriod(const float* frame, int first, int last, int c, float trendFactor, float e,
                    PeriodEstimate* estimate, const KernelSet& set = DefaultKernelSet());
// Up to three candidates into TI_S1R and TI_Dif, in the order found.
void FindCandidates(const float* errorRatio, const float* errorRatioStep, int first, int last,
                    int P, float F, int* count, int* TI_S1R, int* TI_Dif,
                    const KernelSet& set = DefaultKernelSet());

float EstimatePeriodFromHalfWaves(const float* frame, int first, int last, int c, float e,
                                  int wFirst, int wLast, float wIn, float amplitudeFraction, int n,
                                  float wNb);
// re and im hold N = 2^k values and are overwritten by the transform.
int SpectralPeakBin(float* re, float* im, int k, const KernelSet& set = DefaultKernelSet());
// The strongest spectral line of [first, last] as a period in samples; 0 when
// the range is too short to have a bin to choose.
int SpectralPeriod(const float* frame, int first, int last,
                   const KernelSet& set = DefaultKernelSet());
// r when it lies in the band [c / e, c * e], otherwise c.
int AcceptPeriod(int r, int c, float e);

void WindowedRatio(const float* values, int first, int last, int seg, float* out,
                   const KernelSet& set = DefaultKernelSet());
// The indices [*lo, *hi] where WindowedRatio computes the ratio itself; it
// copies the end values outwards from there.
void WindowedRatioInterior(int first, int last, int seg, int* lo, int* hi);
// The fit-error range (FitErrorRange) from the extremes of the fit errors.
float FitErrorRangeOf(float S1Max, float S1Min);
// The segment of the fit-error curves for a period.
int ErrorRatioSegment(int period, float segmentFactor);

void FindFlatRoof(const float* values, int first, int last, float level, int pos, int* bin,
                  int* end);
bool FindMaxForth(const float* values, int start, int end, float trough, float minPeak, float* pv,
                  int* pp);
bool FindMaxBack(const float* values, int start, int end, float trough, float minPeak, float* pv,
                 int* pp);
int LocateT0(const float* ratio, int first, int last, int P,
             const KernelSet& set = DefaultKernelSet());

}  // namespace calfirst

#endif
