#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "picker/candidate_picker.h"
#include "picker/front_end.h"
#include "support/synthetic_waveform.h"

namespace calfirst {
namespace {

constexpr float kSentinel = -5.0f;

// Independent evaluation of one interior entry of the ratio.
float Quotient(float later, float earlier, float floorLevel) {
    const double den = earlier >= floorLevel ? earlier : floorLevel;
    return static_cast<float>(static_cast<double>(later) / den);
}

TEST(WindowedRatio, InteriorFloorAndEdges) {
    // seg 4: h = 2, span = 5; range 2..23 has its interior at 7..18.
    std::vector<float> values(26, 99.0f);
    for (int i = 2; i <= 23; ++i) values[i] = static_cast<float>((i * 7) % 10) + 0.25f;
    values[9] = 0.0f;  // below the floor of 1% of the largest value
    values[12] = 0.0925f;  // exactly the floor
    std::vector<float> out(26, kSentinel);
    WindowedRatio(values.data(), 2, 23, 4, out.data());

    const float tmpSMax = 9.25f;
    const float floorLevel = static_cast<float>(static_cast<double>(tmpSMax) * 0.01);
    for (int i = 7; i <= 18; ++i)
        EXPECT_EQ(out[i], Quotient(values[i + 2], values[i - 2], floorLevel)) << i;
    EXPECT_EQ(out[11], static_cast<float>(static_cast<double>(values[13]) / floorLevel));
    for (int i = 2; i <= 6; ++i) EXPECT_EQ(out[i], out[7]) << i;
    for (int i = 19; i <= 23; ++i) EXPECT_EQ(out[i], out[18]) << i;
    for (int i : {0, 1, 24, 25}) EXPECT_EQ(out[i], kSentinel) << i;
}

TEST(WindowedRatio, TinyValuesGiveZero) {
    std::vector<float> values(30, 1e-5f);
    values[3] = -1.0f;
    std::vector<float> out(30, kSentinel);
    WindowedRatio(values.data(), 1, 28, 4, out.data());
    for (int i = 1; i <= 28; ++i) EXPECT_EQ(out[i], 0.0f) << i;
    EXPECT_EQ(out[0], kSentinel);
    EXPECT_EQ(out[29], kSentinel);
}

struct RatioRun {
    explicit RatioRun(const std::vector<float>& frame, int period = 26, int first = 0,
                      int last = kFrameLength - 1)
        : fitIntercept(kFrameLength, 0.0f), fitSlope(kFrameLength, 0.0f),
          fitError(kFrameLength, 0.0f), CalOk(kFrameLength, 0) {
        std::fill(std::begin(picker.errorRatio), std::end(picker.errorRatio), kSentinel);
        std::fill(std::begin(picker.errorRatioStep), std::end(picker.errorRatioStep), kSentinel);
        picker.ComputeErrorRatio(frame.data(), first, last, period, 2.0f, fitIntercept.data(),
                                 fitSlope.data(), CalOk.data(), fitError.data());
    }
    CandidatePicker picker;
    std::vector<float> fitIntercept, fitSlope, fitError;
    std::vector<std::uint8_t> CalOk;
};

std::vector<float> NoisyArrival() {
    calfirst_testing::ArrivalSpec spec;
    spec.noise = 200.0;
    spec.amplitude = 6000.0;
    const std::vector<std::int16_t> samples = calfirst_testing::MakeArrival(spec);
    return std::vector<float>(samples.begin(), samples.end());
}

TEST(ComputeErrorRatio, InteriorAndEdgeCopiesForPeriod26) {
    const RatioRun run(NoisyArrival());
    const float* ratio = run.picker.errorRatio;
    const float* step = run.picker.errorRatioStep;
    float sMax = 0.0f, sMin = 0.0f;
    MaxMinValues(run.fitError.data(), 0, 511, &sMax, &sMin);
    const double floorD = static_cast<double>(sMax) * 0.01;
    const float floorLevel = floorD > sMin ? static_cast<float>(floorD) : sMin;
    for (int i = 53; i <= 458; ++i)
        EXPECT_EQ(ratio[i], Quotient(run.fitError[i + 26], run.fitError[i - 26], floorLevel)) << i;
    for (int i = 0; i <= 52; ++i) EXPECT_EQ(ratio[i], ratio[53]) << i;
    for (int i = 459; i <= 511; ++i) EXPECT_EQ(ratio[i], ratio[458]) << i;
    EXPECT_NE(ratio[53], ratio[54]);
    EXPECT_NE(ratio[457], ratio[458]);
    for (int i = 0; i <= 53; ++i) EXPECT_EQ(step[i], 0.0f) << i;
    for (int i = 459; i <= 511; ++i) EXPECT_EQ(step[i], 0.0f) << i;
    for (int i = 54; i <= 458; ++i) EXPECT_EQ(step[i], ratio[i] - ratio[i - 1]) << i;
}

TEST(ComputeErrorRatio, TwoLinesPeakBeforeTheKink) {
    // Flat up to 300, then rising by 1 per sample: the window sums stay
    // exact and the fit error is 0 away from the kink. The ratio peaks
    // where the later segment covers the kink and the earlier one does not.
    std::vector<float> frame(kFrameLength, 0.0f);
    for (int i = 300; i < kFrameLength; ++i) frame[i] = static_cast<float>(i - 300);
    const RatioRun run(frame);
    float maxV = 0.0f, minV = 0.0f;
    int maxI = 0, minI = 0;
    MaxMinIndexed(run.picker.errorRatio, 0, 511, &maxV, &maxI, &minV, &minI);
    EXPECT_GE(maxI, 300 - 52);
    EXPECT_LT(maxI, 300);
    EXPECT_FLOAT_EQ(maxV, 100.0f);  // the largest fit error over its 1% floor
    EXPECT_EQ(run.picker.errorRatio[200], 0.0f);
}

TEST(ComputeErrorRatio, ConstantFrames) {
    // A small constant fits exactly; 657 already leaves single-precision
    // noise in the window sums and so in the fit error.
    const RatioRun small(std::vector<float>(kFrameLength, 100.0f));
    for (int i = 0; i < kFrameLength; ++i) {
        EXPECT_EQ(small.fitError[i], 0.0f) << i;
        EXPECT_EQ(small.picker.errorRatio[i], 0.0f) << i;
        EXPECT_EQ(small.picker.errorRatioStep[i], 0.0f) << i;
    }
    const RatioRun large(std::vector<float>(kFrameLength, 657.0f));
    float sMax = 0.0f, sMin = 0.0f;
    MaxMinValues(large.fitError.data(), 0, 511, &sMax, &sMin);
    EXPECT_GT(sMax, 0.0f);
}

TEST(ComputeErrorRatio, RefusedRangeKeepsTheRatio) {
    // 0..52 is one segment of 2 x 26 + 1: the sliding fit refuses it, the
    // ratio keeps what it held and only its difference is recomputed.
    std::vector<float> frame = NoisyArrival();
    CandidatePicker picker;
    for (int i = 0; i < kFrameLength; ++i) picker.errorRatio[i] = static_cast<float>(i % 7);
    std::fill(std::begin(picker.errorRatioStep), std::end(picker.errorRatioStep), kSentinel);
    std::vector<float> a(kFrameLength), b(kFrameLength), s(kFrameLength);
    std::vector<std::uint8_t> ok(kFrameLength, 0);
    picker.ComputeErrorRatio(frame.data(), 0, 52, 26, 2.0f, a.data(), b.data(), ok.data(),
                             s.data());
    for (int i = 0; i < kFrameLength; ++i) EXPECT_EQ(picker.errorRatio[i], i % 7) << i;
    EXPECT_EQ(picker.errorRatioStep[0], 0.0f);
    for (int i = 1; i <= 52; ++i)
        EXPECT_EQ(picker.errorRatioStep[i], static_cast<float>(i % 7 - (i - 1) % 7)) << i;
    EXPECT_EQ(picker.errorRatioStep[53], kSentinel);
}

TEST(ComputeErrorRatio, WritesOnlyItsRange) {
    const RatioRun run(NoisyArrival(), 20, 10, 400);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(run.picker.errorRatio[i], kSentinel) << i;
    for (int i = 401; i < kFrameLength; ++i) {
        EXPECT_EQ(run.picker.errorRatio[i], kSentinel) << i;
        EXPECT_EQ(run.picker.errorRatioStep[i], kSentinel) << i;
    }
    EXPECT_EQ(run.picker.errorRatioStep[10], 0.0f);
    // seg 40, h 20, span 41: the interior is 51..359.
    EXPECT_EQ(run.picker.errorRatio[10], run.picker.errorRatio[51]);
    EXPECT_EQ(run.picker.errorRatio[400], run.picker.errorRatio[359]);
}

}  // namespace
}  // namespace calfirst
