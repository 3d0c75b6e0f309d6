#include <cstddef>
#include <memory>
#include <vector>

#include "numeric/arithmetic.h"
#include "numeric/numeric.h"
#include "numeric/sliding_fit_kernels.h"

namespace calfirst {

int TrendWindow(int period, float factor) {
    const float window1Real = static_cast<float>(period) * factor;
    return static_cast<int>(window1Real);
}

void ClampTrendStep(int period, int* tmpStep) {
    if (*tmpStep < 1) {
        *tmpStep = 1;
    } else {
        const float quarter = static_cast<float>(period) / 4.0f;
        if (static_cast<float>(*tmpStep) > quarter) *tmpStep = RoundHalfEven(quarter);
    }
}

void EstimateTrend(const float* src, int first, int last, int period, float factor, int mode,
                   int* tmpStep, float* dst, const KernelSet& set) {
    ClampTrendStep(period, tmpStep);
    const int window1 = TrendWindow(period, factor);
    if (mode == kTrendFitTwice) {
        FitSlidingLinesTwiceWith(set, src, first, last, window1, period, dst);
        return;
    }

    // Only the lines are read here, so the fit skips its residuals; it
    // writes every entry that is read.
    const std::size_t size = static_cast<std::size_t>(last) + 1;
    const std::unique_ptr<float[]> lines(new float[2 * size]);
    float* A = lines.get();
    float* B = lines.get() + size;
    FitSlidingLinesNoResidualWith(set, src, first, last, window1, A, B);
    for (int i = first; i <= last; ++i) dst[i] = OwnLineAt(A, B, i);

    if (mode == kTrendFitEnvelope) {
        // Zero-filled: an envelope the builder leaves unwritten must read as 0.
        std::vector<float> envelopes(2 * size, 0.0f);
        float* upper = envelopes.data();
        float* lower = envelopes.data() + size;
        CalEnvelopeCurve(dst, first, last, period, tmpStep, upper, lower, set);
        for (int i = first; i <= last; ++i) {
            const float sum = upper[i] + lower[i];
            dst[i] = sum / 2.0f;
        }
    }
}

}  // namespace calfirst
