/*
 * Checks how FitInt16 turns a trace of doubles into int16 samples and a scale. Whole values in
 * range pass as they are; others are multiplied by a given scale, or by one that takes the largest
 * magnitude to 32767. The scale is told per file unit, so the trace's unitsPerSample enters into
 * it. Non-finite samples end in a ReadError.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "picking/int16_fit.h"

namespace calfirst_picking {
namespace {

using calfirst_readers::ReadError;
using calfirst_readers::Trace;

Trace Of(std::vector<double> samples, double unitsPerSample = 1.0) {
    Trace trace;
    trace.samples = std::move(samples);
    trace.unitsPerSample = unitsPerSample;
    return trace;
}

TEST(Int16Fit, WholeInt16ValuesPassUnchanged) {
    const Int16Trace out = FitInt16(Of({-32768, 0, 5, 32767}), 3.0, std::nullopt);
    EXPECT_EQ(out.samples, (std::vector<std::int16_t>{-32768, 0, 5, 32767}));
    EXPECT_EQ(out.scale, 1.0);  // a given scale is for samples that need one
}

// Long traces, where most samples go eight at a time: one sample that is
// not a whole int16 value, at any place, makes the whole trace scaled.
TEST(Int16Fit, OneSampleAnywhereDecidesWhetherATraceIsWhole) {
    const double odd[] = {0.5, -0.25, 32768.0, -32769.0, 1e300, 32767.5};
    // 8, 16 and 40 are whole groups of eight; 9 and 23 leave one and seven samples over, so the
    // remainder is tested as well.
    for (std::size_t length : {8u, 9u, 16u, 23u, 40u}) {
        std::vector<double> samples(length);
        std::vector<std::int16_t> expected(length);
        for (std::size_t i = 0; i < length; ++i) {
            // Both ends of the int16 range, and negative zero, which counts as whole and becomes
            // 0.
            samples[i] = i % 3 == 0 ? -32768.0 : i % 3 == 1 ? 32767.0 : -0.0;
            expected[i] = static_cast<std::int16_t>(samples[i]);
        }
        EXPECT_EQ(FitInt16(Of(samples), std::nullopt, std::nullopt).samples, expected) << length;
        for (std::size_t at = 0; at < length; ++at) {
            for (double value : odd) {
                std::vector<double> changed = samples;
                changed[at] = value;
                const Int16Trace out = FitInt16(Of(changed), std::nullopt, std::nullopt);
                // A -32768 stays in the trace wherever the odd value lands, so the largest
                // magnitude is at least 32768 and the scale at most 32767 / 32768, below 1.
                EXPECT_NE(out.scale, 1.0) << length << " " << at << " " << value;
            }
            std::vector<double> nan = samples;
            nan[at] = std::nan("");
            EXPECT_THROW(FitInt16(Of(nan), std::nullopt, std::nullopt), ReadError) << length << " " << at;
        }
    }
}

TEST(Int16Fit, OtherValuesGetTheLargestMagnitudeTo32767) {
    const Int16Trace out = FitInt16(Of({0.5, -2.0, 1.0}), std::nullopt, std::nullopt);
    // The scale is 16383.5: 0.5 gives 8191.75, rounded to 8192, and 1.0 gives 16383.5, rounded to
    // 16384.
    EXPECT_EQ(out.samples, (std::vector<std::int16_t>{8192, -32767, 16384}));
    EXPECT_DOUBLE_EQ(out.scale, 32767.0 / 2.0);
    const Int16Trace wide = FitInt16(Of({70000, -35000}), std::nullopt, std::nullopt);
    EXPECT_EQ(wide.samples, (std::vector<std::int16_t>{32767, -16384}));
}

TEST(Int16Fit, ScaleIsPerFileUnitIncludingTheDescalingFactor) {
    // Stored 1000 with 0.5 mV per count is 500 mV.
    const Int16Trace asIs = FitInt16(Of({1000, -10}, 0.5), std::nullopt, std::nullopt);
    // The stored 1000 is kept, so the scale must be 1 / 0.5 = 2: 500 mV times 2 is 1000 again.
    EXPECT_DOUBLE_EQ(asIs.scale, 2.0);
    const Int16Trace given = FitInt16(Of({0.25, 100.5}, 0.5), 4.0, std::nullopt);
    // The first product is exactly 0.5 and becomes 1, so halves round away from zero, not to even.
    EXPECT_EQ(given.samples, (std::vector<std::int16_t>{1, 201}));  // 0.125 mV and 50.25 mV times 4
    EXPECT_DOUBLE_EQ(given.scale, 4.0);
}

TEST(Int16Fit, AGivenScaleSaturatesAndCounts) {
    const Int16Trace out = FitInt16(Of({0.5, 20000.5, -20000.5}), 2.0, std::nullopt);
    // 20000.5 * 2 = 40001 is past both ends. Clipping reaches -32768, whereas the automatic scale
    // stops at -32767.
    EXPECT_EQ(out.samples, (std::vector<std::int16_t>{1, 32767, -32768}));
    EXPECT_EQ(out.clipped, 2u);
}

TEST(Int16Fit, SampleIntervalFallsBackOnTheGivenOne) {
    Trace own = Of({1});
    own.sampleInterval = 0.001;
    EXPECT_EQ(*FitInt16(own, std::nullopt, 0.5).sampleInterval, 0.001);
    EXPECT_EQ(*FitInt16(Of({1}), std::nullopt, 0.5).sampleInterval, 0.5);
}

TEST(Int16Fit, NonFiniteSamplesAreRefused) {
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        try {
            FitInt16(Of({1.5, bad}), std::nullopt, std::nullopt);
            FAIL() << "no error";
        } catch (const ReadError& error) {
            // Samples are counted from 0 in the message: the bad one is the second.
            EXPECT_STREQ(error.what(), "sample 1 is not a finite number");
        }
    }
}

}  // namespace
}  // namespace calfirst_picking
