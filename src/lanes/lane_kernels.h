// Stages of the analysis for a block of traces, one trace per vector lane:
// the ones whose steps do not depend on the data (the sliding fits of the
// detrend and of the slow trend, the envelope's window scans and edge
// levels, the half-wave estimate from the zero points, the fit-error
// ratio of traces of one period). Every lane does the scalar stage's
// single-precision operations in their order, so each lane gives the bytes
// of the stage on its own trace.
//
// A block holds kFrameLength rows of `lanes` values: value i of lane l is
// x[i * lanes + l]. Every stage runs over the whole frame, 0 to 511.
#ifndef CALFIRST_LANE_KERNELS_H
#define CALFIRST_LANE_KERNELS_H

#include "numeric/kernel_set.h"
#include "numeric/numeric.h"
#include "picker/front_end.h"

namespace calfirst {

constexpr int kMaxLanes = 16;

// What a sliding fit of the frame with half-width h shares between traces:
// each window's count, its sums of j and j * j as the scalar fit forms
// them, D = n * SII - SI * SI, and whether the window is solvable.
struct LaneFitGeometry {
    int h;
    float n[kFrameLength];
    float SI[kFrameLength];
    float SII[kFrameLength];
    float D[kFrameLength];
    bool solvable[kFrameLength];
};

// The geometry of the fit with this window; false where the window does
// not slide over the frame (the fit falls back to one line).
bool MakeLaneFitGeometry(int window, LaneFitGeometry* geometry);

struct LaneKernels {
    int lanes;
    // A block from one array of kFrameLength values a lane, and back.
    void (*toBlock)(const float* const* rows, float* block);
    void (*fromBlock)(const float* block, float* const* rows);
    // The own-line curve of the sliding fit of x into out.
    void (*ownLines)(const LaneFitGeometry& geometry, const float* x, float* out);
    // The lines and residuals of the sliding fit of x (FitSlidingLines); a
    // window that is not solvable gets a zero line and residual.
    void (*fitWithResiduals)(const LaneFitGeometry& geometry, const float* x, float* A, float* B,
                             float* S);
    // The earliest maximum and minimum of each window, one row of lanes per
    // window: values and frame indices (exact in float).
    void (*windowExtremes)(const float* x, const EnvelopeWindows& maxWindows,
                           const EnvelopeWindows& minWindows, float* maxValues,
                           float* maxIndices, float* minValues, float* minIndices);
    // The line fitted over [lo, hi] (FitLine) at index at, one per lane.
    void (*lineLevels)(const float* x, int lo, int hi, int at, float* levels);
    // EstimatePeriodFromHalfWaves of each lane; work holds 4 * kFrameLength
    // rows.
    void (*halfWaveEstimates)(const float* x, const HalfWaveParameters& parameters,
                              float* estimates, float* work);
    // WindowedRatio of the fit errors S with segment seg, its steps
    // (errorRatioStep) and the fit-error range (FitErrorRange), one per
    // lane; seg must leave an interior.
    void (*errorRatios)(const float* S, int seg, float* ratio, float* ratioStep,
                        float* errorRange);
};

#if defined(CALFIRST_HAVE_AVX512)
extern const LaneKernels kAvx512LaneKernels;
#endif
#if defined(CALFIRST_HAVE_AVX2)
extern const LaneKernels kAvx2FmaLaneKernels;
#endif

}  // namespace calfirst

#endif
