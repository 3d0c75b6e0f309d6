#include <cstddef>
#include <memory>
#include <vector>

#include "numeric/numeric.h"

namespace calfirst {

namespace {

// Each index's own line evaluated at that index.
void EvaluateOwnLines(const float* A, const float* B, int first, int last, float* dst) {
    for (int i = first; i <= last; ++i) {
        const float iB = static_cast<float>(i) * B[i];
        dst[i] = iB + A[i];
    }
}

}  // namespace

void EstimateTrend(const float* src, int first, int last, int period, float factor, int mode,
                   int* tmpStep, float* dst) {
    if (*tmpStep < 1) {
        *tmpStep = 1;
    } else {
        const float quarter = static_cast<float>(period) / 4.0f;
        if (static_cast<float>(*tmpStep) > quarter) *tmpStep = RoundHalfEven(quarter);
    }

    // Only the lines are read here, so the fits skip their residuals; the
    // fits write every entry that is read.
    const std::size_t size = static_cast<std::size_t>(last) + 1;
    const std::unique_ptr<float[]> lines(new float[2 * size]);
    float* A = lines.get();
    float* B = lines.get() + size;

    const float window1Real = static_cast<float>(period) * factor;
    const int window1 = static_cast<int>(window1Real);
    FitSlidingLinesNoResidual(src, first, last, window1, A, B);
    EvaluateOwnLines(A, B, first, last, dst);

    if (mode == kTrendFitTwice) {
        FitSlidingLinesNoResidual(dst, first, last, period, A, B);
        EvaluateOwnLines(A, B, first, last, dst);
    } else if (mode == kTrendFitEnvelope) {
        // Zero-filled: an envelope the builder leaves unwritten must read as 0.
        std::vector<float> envelopes(2 * size, 0.0f);
        float* upper = envelopes.data();
        float* lower = envelopes.data() + size;
        CalEnvelopeCurve(dst, first, last, period, tmpStep, upper, lower);
        for (int i = first; i <= last; ++i) {
            const float sum = upper[i] + lower[i];
            dst[i] = sum / 2.0f;
        }
    }
}

}  // namespace calfirst
