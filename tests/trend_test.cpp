#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "numeric/numeric.h"
#include "support/synthetic_waveform.h"

namespace calfirst {
namespace {

constexpr float kSentinel = -12345.0f;

std::vector<float> Arrival(int length) {
    calfirst_testing::ArrivalSpec spec;
    spec.length = length;
    spec.onset = length / 3;
    spec.noise = 300.0;
    spec.drift = 1.5;
    spec.offset = -200.0;
    const std::vector<std::int16_t> samples = calfirst_testing::MakeArrival(spec);
    return std::vector<float>(samples.begin(), samples.end());
}

TEST(Trend, StepClampWritesBackTheClampedStep) {
    struct Case {
        int period, mode, step, clamped;
    };
    const Case cases[] = {
        {26, kTrendFitTwice, 0, 1},    {26, kTrendFitTwice, -4, 1}, {26, kTrendFitTwice, 6, 6},
        // 6.5 and 2.5 round to the even neighbour, 3.5 up to 4.
        {26, kTrendFitTwice, 7, 6},    {10, kTrendFitTwice, 3, 2},  {14, kTrendFitTwice, 4, 4},
        {26, kTrendFitEnvelope, 7, 6}, {10, kTrendFitEnvelope, 3, 2},
        // A quarter period of 0.5 rounds to 0; the envelope's own rule lifts it to 1.
        {2, kTrendFitTwice, 5, 0},     {2, kTrendFitEnvelope, 5, 1},
    };
    const std::vector<float> src = Arrival(120);
    for (const Case& c : cases) {
        std::vector<float> dst(120);
        int step = c.step;
        EstimateTrend(src.data(), 0, 119, c.period, 2.0f, c.mode, &step, dst.data());
        EXPECT_EQ(step, c.clamped) << c.period << " " << c.mode << " " << c.step;
    }
}

TEST(Trend, StraightLineIsReproducedExactly) {
    // Every sum and product stays an exact integer in single precision.
    std::vector<float> src(45);
    for (int i = 0; i < 45; ++i) src[i] = static_cast<float>(3 + 2 * i);
    for (const int mode : {kTrendFitTwice, kTrendFitEnvelope}) {
        std::vector<float> dst(45, kSentinel);
        int step = 1;
        EstimateTrend(src.data(), 0, 40, 6, 2.0f, mode, &step, dst.data());
        for (int i = 0; i <= 40; ++i) EXPECT_EQ(dst[i], static_cast<float>(3 + 2 * i)) << i;
        for (int i = 41; i < 45; ++i) EXPECT_EQ(dst[i], kSentinel) << i;
    }
}

// Each index's own line at that index, written out independently.
std::vector<float> OwnLineCurve(const std::vector<float>& values, int first, int last,
                                int window) {
    const std::size_t n = static_cast<std::size_t>(last) + 1;
    std::vector<float> A(n, 0.0f), B(n, 0.0f), S(n, 0.0f), curve(n, 0.0f);
    std::vector<std::uint8_t> CalOk(n, 0);
    int VoidNum = 0;
    FitSlidingLines(values.data(), first, last, window, A.data(), B.data(), CalOk.data(),
                    S.data(), &VoidNum);
    for (int i = first; i <= last; ++i) {
        const float iB = static_cast<float>(i) * B[i];
        curve[i] = iB + A[i];
    }
    return curve;
}

TEST(Trend, FitTwiceUsesWindowsOfTwoPeriodsThenOnePeriod) {
    const std::vector<float> src = Arrival(512);
    const std::vector<float> expected = OwnLineCurve(OwnLineCurve(src, 0, 511, 52), 0, 511, 26);
    std::vector<float> dst(512, kSentinel);
    int step = 6;
    EstimateTrend(src.data(), 0, 511, 26, 2.0f, kTrendFitTwice, &step, dst.data());
    for (int i = 0; i <= 511; ++i) ASSERT_EQ(dst[i], expected[i]) << i;
}

TEST(Trend, FitEnvelopeTakesTheMeanEnvelopeOfTheFirstCurve) {
    const std::vector<float> src = Arrival(512);
    const std::vector<float> curve = OwnLineCurve(src, 0, 511, 52);
    std::vector<float> upper(512, 0.0f), lower(512, 0.0f);
    int envelopeStep = 6;
    CalEnvelopeCurve(curve.data(), 0, 511, 26, &envelopeStep, upper.data(), lower.data());

    std::vector<float> dst(512, kSentinel);
    int step = 6;
    EstimateTrend(src.data(), 0, 511, 26, 2.0f, kTrendFitEnvelope, &step, dst.data());
    EXPECT_EQ(step, 6);
    for (int i = 0; i <= 511; ++i) {
        const float sum = upper[i] + lower[i];
        ASSERT_EQ(dst[i], sum / 2.0f) << i;
    }
}

TEST(Trend, UnwrittenEnvelopesCountAsZero) {
    // One candidate window: neither envelope gets two extrema.
    const std::vector<float> src = Arrival(13);
    std::vector<float> dst(13, kSentinel);
    int step = 2;
    EstimateTrend(src.data(), 3, 11, 8, 2.0f, kTrendFitEnvelope, &step, dst.data());
    for (int i = 0; i < 3; ++i) EXPECT_EQ(dst[i], kSentinel) << i;
    for (int i = 3; i <= 11; ++i) EXPECT_EQ(dst[i], 0.0f) << i;
    EXPECT_EQ(dst[12], kSentinel);
}

}  // namespace
}  // namespace calfirst
