#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "numeric/numeric.h"
#include "support/sliding_fit_outputs.h"
#include "support/synthetic_waveform.h"

namespace calfirst {
namespace {

using calfirst_testing::kFlagSentinel;
using calfirst_testing::kSentinel;

struct SlidingFit : calfirst_testing::SlidingFitOutputs {
    using SlidingFitOutputs::SlidingFitOutputs;

    int Run(const std::vector<float>& values, int first, int last, int window) {
        return FitSlidingLines(values.data(), first, last, window, A.data(), B.data(),
                               CalOk.data(), S.data(), &VoidNum);
    }
};

std::vector<float> Line(int size, float a, float b) {
    std::vector<float> v(size);
    for (int j = 0; j < size; ++j) v[j] = a + b * static_cast<float>(j);
    return v;
}

void ExpectUntouchedOutside(const SlidingFit& fit, int first, int last, bool calOkToo) {
    for (int i = 0; i < static_cast<int>(fit.A.size()); ++i) {
        if (i >= first && i <= last) continue;
        EXPECT_EQ(fit.A[i], kSentinel) << i;
        EXPECT_EQ(fit.B[i], kSentinel) << i;
        EXPECT_EQ(fit.S[i], kSentinel) << i;
        if (calOkToo) {
            EXPECT_EQ(fit.CalOk[i], kFlagSentinel) << i;
        }
    }
}

TEST(FitSlidingLines, ExactLineEverywhere) {
    struct Case {
        int first, last, window;
    };
    // Windows 6 and 7 share h = 3; the 8-sample range is 2h + 2, the
    // shortest that slides, with two interior indices.
    const Case cases[] = {{0, 20, 6}, {0, 20, 7}, {5, 40, 12}, {3, 10, 6}, {2, 30, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << ".." << c.last << " window " << c.window);
        const std::vector<float> v = Line(c.last + 1, 3.0f, 2.0f);
        SlidingFit fit(c.last + 1);
        EXPECT_EQ(fit.Run(v, c.first, c.last, c.window), 1);
        EXPECT_EQ(fit.VoidNum, 0);
        for (int k = c.first; k <= c.last; ++k) {
            EXPECT_EQ(fit.A[k], 3.0f) << k;
            EXPECT_EQ(fit.B[k], 2.0f) << k;
            EXPECT_EQ(fit.S[k], 0.0f) << k;
            EXPECT_EQ(fit.CalOk[k], 1) << k;
        }
        ExpectUntouchedOutside(fit, c.first, c.last, true);
    }
}

// The window of each index: centred in the interior, cut off by the range
// at both ends. Checked through the curve value at each index against an
// independent double-precision fit of the window the index should have.
TEST(FitSlidingLines, EachIndexFitsItsOwnWindow) {
    calfirst_testing::ArrivalSpec arrival;
    arrival.length = 200;
    arrival.onset = 60;
    arrival.noise = 300.0;
    arrival.drift = 4.0;
    const std::vector<std::int16_t> samples = calfirst_testing::MakeArrival(arrival);
    const std::vector<float> v(samples.begin(), samples.end());
    const int first = 10, last = 180, h = 13;

    SlidingFit fit(last + 1);
    ASSERT_EQ(fit.Run(v, first, last, 2 * h), 1);
    for (int k = first; k <= last; ++k) {
        const int lo = k - h < first ? first : k - h;
        const int hi = k + h > last ? last : k + h;
        double n = 0, si = 0, sy = 0, sii = 0, siy = 0;
        for (int j = lo; j <= hi; ++j) {
            n += 1;
            si += j;
            sy += v[j];
            sii += static_cast<double>(j) * j;
            siy += j * static_cast<double>(v[j]);
        }
        const double b = (n * siy - si * sy) / (n * sii - si * si);
        const double a = (sy - b * si) / n;
        double rss = 0;
        for (int j = lo; j <= hi; ++j) rss += (v[j] - a - b * j) * (v[j] - a - b * j);
        const double curve = static_cast<double>(fit.A[k]) + static_cast<double>(fit.B[k]) * k;
        EXPECT_NEAR(curve, a + b * k, 0.05) << k;
        EXPECT_NEAR(fit.S[k], std::sqrt(rss / n), 0.05) << k;
        if (lo == k - h && hi == k + h) {
            EXPECT_NEAR(curve, sy / n, 0.05) << k;
        }
    }
}

// Noise-like samples over the whole frame with the picker's window of 52.
// The expectations come from a separate single-precision evaluation of the
// incremental sums; double sums, or window sums formed afresh in ascending
// order, give other last bits at most of these indices.
TEST(FitSlidingLines, IncrementalSinglePrecisionSumsFixTheLastBits) {
    std::vector<float> v(512);
    for (int j = 0; j < 512; ++j) {
        v[j] = static_cast<float>((j * 7919) % 2001 - 1000) * 0.37f;
    }
    SlidingFit fit(512);
    ASSERT_EQ(fit.Run(v, 0, 511, 52), 1);
    EXPECT_EQ(fit.VoidNum, 0);

    struct Case {
        int k;
        float A, B, S;
    };
    const Case cases[] = {
        {0, 0x1.1294c2p+7f, -0x1.29ab72p+3f, 0x1.b82f80p+7f},
        {25, 0x1.295156p+6f, -0x1.4410e0p+1f, 0x1.bac7a6p+7f},
        {26, 0x1.026514p+6f, -0x1.f59944p+0f, 0x1.bc7c88p+7f},
        {27, 0x1.67a45cp+6f, -0x1.37ee04p+1f, 0x1.af9228p+7f},
        {255, 0x1.26ccfcp+8f, -0x1.3e3740p+0f, 0x1.b0aac4p+7f},
        {485, -0x1.6f49fep+9f, 0x1.80c328p+0f, 0x1.94b806p+7f},
        {486, -0x1.895482p+9f, 0x1.9bc0aep+0f, 0x1.985f1cp+7f},
        {500, 0x1.3c52bap+10f, -0x1.43af6ap+1f, 0x1.75d308p+7f},
        {511, -0x1.b42778p+11f, 0x1.be1490p+2f, 0x1.874b00p+7f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fit.A[c.k], c.A) << c.k;
        EXPECT_EQ(fit.B[c.k], c.B) << c.k;
        EXPECT_EQ(fit.S[c.k], c.S) << c.k;
        EXPECT_EQ(fit.CalOk[c.k], 1) << c.k;
    }
}

TEST(FitSlidingLines, CancelledWindowsGetAZeroLineAndAreCounted) {
    // Far from index 0 the two-sample edge windows cancel to D = 0 in float;
    // the three-sample window at 2897 still solves.
    std::vector<float> v(2900, 0.0f);
    v[2897] = 1.0f;
    v[2899] = 1.0f;
    SlidingFit fit(2900);
    EXPECT_EQ(fit.Run(v, 2896, 2899, 2), 1);
    EXPECT_EQ(fit.VoidNum, 3);
    const std::uint8_t expectedOk[] = {0, 1, 0, 0};
    for (int k = 2896; k <= 2899; ++k) {
        EXPECT_EQ(fit.CalOk[k], expectedOk[k - 2896]) << k;
        if (!expectedOk[k - 2896]) {
            EXPECT_EQ(fit.A[k], 0.0f) << k;
            EXPECT_EQ(fit.B[k], 0.0f) << k;
            EXPECT_EQ(fit.S[k], 0.0f) << k;
        }
    }
    EXPECT_EQ(fit.A[2897], static_cast<float>(1.0 / 3.0));
    EXPECT_EQ(fit.B[2897], 0.0f);
}

// Ranges too short to slide, and windows below 2, get one line over the
// whole range with S holding the fit status; CalOk is left alone.
TEST(FitSlidingLines, ShortRangeOrWindowFallsBackToOneLine) {
    struct Case {
        int first, last, window;
        float A, B, S;
    };
    const Case cases[] = {
        {0, 6, 6, 3.0f, 2.0f, 1.0f},    // exactly 2h + 1 samples
        {4, 10, 7, 3.0f, 2.0f, 1.0f},   // the same with an odd window
        {2, 4, 40, 3.0f, 2.0f, 1.0f},   // window wider than the range
        {5, 5, 6, 0.0f, 0.0f, -1.0f},   // one sample: degenerate line
        {0, 20, 1, 3.0f, 2.0f, 1.0f},   // h = 0 is refused
        {0, 20, 0, 3.0f, 2.0f, 1.0f},
        {3, 3, -4, 0.0f, 0.0f, -1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << ".." << c.last << " window " << c.window);
        const std::vector<float> v = Line(c.last + 1, 3.0f, 2.0f);
        SlidingFit fit(c.last + 1);
        fit.VoidNum = 5;
        EXPECT_EQ(fit.Run(v, c.first, c.last, c.window), -1);
        EXPECT_EQ(fit.VoidNum, 0);
        for (int k = c.first; k <= c.last; ++k) {
            EXPECT_EQ(fit.A[k], c.A) << k;
            EXPECT_EQ(fit.B[k], c.B) << k;
            EXPECT_EQ(fit.S[k], c.S) << k;
            EXPECT_EQ(fit.CalOk[k], kFlagSentinel) << k;
        }
        ExpectUntouchedOutside(fit, c.first, c.last, true);
    }
}

}  // namespace
}  // namespace calfirst
