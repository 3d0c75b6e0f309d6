#include <cstddef>
#include <cstdint>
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

    // Zero-filled: an envelope the builder leaves unwritten must read as 0.
    const std::size_t size = static_cast<std::size_t>(last) + 1;
    std::vector<float> A(size, 0.0f);
    std::vector<float> B(size, 0.0f);
    std::vector<float> S(size, 0.0f);
    std::vector<std::uint8_t> CalOk(size, 0);
    std::vector<float> upper(size, 0.0f);
    std::vector<float> lower(size, 0.0f);
    int VoidNum = 0;

    const float window1Real = static_cast<float>(period) * factor;
    const int window1 = static_cast<int>(window1Real);
    FitSlidingLines(src, first, last, window1, A.data(), B.data(), CalOk.data(), S.data(),
                    &VoidNum);
    EvaluateOwnLines(A.data(), B.data(), first, last, dst);

    if (mode == kTrendFitTwice) {
        FitSlidingLines(dst, first, last, period, A.data(), B.data(), CalOk.data(), S.data(),
                        &VoidNum);
        EvaluateOwnLines(A.data(), B.data(), first, last, dst);
    } else if (mode == kTrendFitEnvelope) {
        CalEnvelopeCurve(dst, first, last, period, tmpStep, upper.data(), lower.data());
        for (int i = first; i <= last; ++i) {
            const float sum = upper[i] + lower[i];
            dst[i] = sum / 2.0f;
        }
    }
}

}  // namespace calfirst
