#include <cmath>

#include "numeric/arithmetic.h"
#include "numeric/sliding_fit_kernels.h"
#include "picker/candidate_picker.h"
#include "picker/front_end.h"

namespace calfirst {

void CandidatePicker::ComputeErrorRatio(const float* frame, int first, int last, int period,
                                        float segmentFactor, float* fitIntercept,
                                        float* fitSlope, std::uint8_t* CalOk, float* fitError,
                                        const KernelSet& set) {
    const int seg = ErrorRatioSegment(period, segmentFactor);
    int VoidNum = 0;
    const int status = FitSlidingLinesWith(set, frame, first, last, seg, fitIntercept, fitSlope,
                                           CalOk, fitError, &VoidNum);
    if (status == 1) WindowedRatio(fitError, first, last, seg, errorRatio, set);
    errorRatioStep[first] = 0.0f;
    for (int i = first + 1; i <= last; ++i) errorRatioStep[i] = errorRatio[i] - errorRatio[i - 1];
}

int ErrorRatioSegment(int period, float segmentFactor) {
    const float segF = static_cast<float>(period) * segmentFactor + 0.5f;
    return static_cast<int>(segF);
}

void WindowedRatioInterior(int first, int last, int seg, int* lo, int* hi) {
    const int span = 2 * TruncatedHalf(seg) + 1;
    *lo = first + span;
    *hi = last - span;
}

void WindowedRatio(const float* values, int first, int last, int seg, float* out,
                   const KernelSet& set) {
    const int h = TruncatedHalf(seg);
    int lo = 0;
    int hi = 0;
    WindowedRatioInterior(first, last, seg, &lo, &hi);
    float tmpSMax = 0.0f;
    float tmpSMin = 0.0f;
    MaxMinValues(values, first, last, &tmpSMax, &tmpSMin, set);
    if (std::fabs(static_cast<double>(tmpSMax)) <= 1e-5) {
        for (int i = first; i <= last; ++i) out[i] = 0.0f;
        return;
    }
    // Keeps the ratio finite where the earlier segment fits almost exactly.
    const double floorLevel = static_cast<double>(tmpSMax) * 0.01;
    if (floorLevel > static_cast<double>(tmpSMin)) tmpSMin = static_cast<float>(floorLevel);

    // The quotient is taken in double and rounded to float; for floats that
    // is the float quotient (53 >= 2 * 24 + 2 bits), which divides four or
    // eight at a time.
    for (int i = lo; i <= hi; ++i) {
        const float before = values[i - h];
        const float denominator = before >= tmpSMin ? before : tmpSMin;
        out[i] = values[i + h] / denominator;
    }
    for (int i = first; i <= lo - 1; ++i) out[i] = out[lo];
    for (int i = hi + 1; i <= last; ++i) out[i] = out[hi];
}

}  // namespace calfirst
