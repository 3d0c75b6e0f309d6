#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "numeric/kernel_set.h"
#include "numeric/numeric.h"
#include "support/kernel_choice.h"
#include "support/synthetic_waveform.h"

namespace calfirst {
namespace {

TEST(RoundHalfEven, Table) {
    struct Case {
        float x;
        int expected;
    };
    const Case cases[] = {
        {0.5f, 0},       {1.5f, 2},        {2.5f, 2},       {3.5f, 4},  {6.5f, 6},
        {7.5f, 8},       {2.6f, 3},        {2.4f, 2},       {0.0f, 0},  {7.0f, 7},
        // Within 1e-5 of a tie counts as the tie.
        {2.500004f, 2},  {3.499995f, 4},   {2.50002f, 3},
        // Negative values never take the tie branch: x + 0.5 truncated.
        {-0.4f, 0},      {-1.2f, 0},       {-1.6f, -1},     {-2.5f, -2}, {-3.7f, -3},
        {-0.5f, 0},      {-1.5f, -1},
        // x + 0.5 is rounded to float before truncation: 8388609.5 is a float
        // tie that goes to 8388610.
        {8388609.0f, 8388610},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RoundHalfEven(c.x), c.expected) << "x = " << c.x;
    }
}

std::vector<float> LineSamples(int size, float a, float b) {
    std::vector<float> v(size);
    for (int i = 0; i < size; ++i) v[i] = a + b * static_cast<float>(i);
    return v;
}

TEST(FitLine, ExactLineOverAnOffsetRange) {
    const std::vector<float> v = LineSamples(21, 3.0f, 2.0f);
    float A = -1.0f, B = -1.0f, S = -1.0f;
    EXPECT_EQ(FitLine(v.data(), 10, 20, kResidualRms, &A, &B, &S), 1);
    EXPECT_EQ(A, 3.0f);
    EXPECT_EQ(B, 2.0f);
    EXPECT_EQ(S, 0.0f);
}

TEST(FitLine, ResidualNoneNeverTouchesS) {
    const std::vector<float> v = {4.0f, -1.0f, 2.5f, 9.0f};
    float A = 0.0f, B = 0.0f, S = 123.25f;
    EXPECT_EQ(FitLine(v.data(), 0, 3, kResidualNone, &A, &B, &S), 1);
    EXPECT_EQ(S, 123.25f);
    EXPECT_EQ(FitLine(v.data(), 2, 2, kResidualNone, &A, &B, &S), -1);
    EXPECT_EQ(S, 123.25f);
}

TEST(FitLine, DegenerateGivesZeroLineAndKeepsS) {
    // A single sample, and two samples so far out that float cancellation
    // leaves the determinant at zero although exactly it is 1.
    std::vector<float> v(2898, 0.0f);
    v[5] = 42.0f;
    v[2897] = 1.0f;
    struct Case {
        int first, last;
    };
    for (const Case& c : {Case{5, 5}, Case{2896, 2897}}) {
        float A = 7.0f, B = 7.0f, S = 7.0f;
        EXPECT_EQ(FitLine(v.data(), c.first, c.last, kResidualRms, &A, &B, &S), -1)
            << c.first;
        EXPECT_EQ(A, 0.0f);
        EXPECT_EQ(B, 0.0f);
        EXPECT_EQ(S, 7.0f);
    }
}

// Integer samples that look like noise; the expectations come from a separate
// single-precision evaluation of the fit. Double accumulation gives
// A = -4472.11865, B = 14.0041809, S = 589.480713 here.
TEST(FitLine, SinglePrecisionSumsFixTheLastBits) {
    std::vector<float> v(512);
    for (int i = 0; i < 512; ++i) v[i] = static_cast<float>((i * 7919) % 2001 - 1000);
    float A = 0.0f, B = 0.0f, S = 0.0f;
    EXPECT_EQ(FitLine(v.data(), 300, 340, kResidualRms, &A, &B, &S), 1);
    EXPECT_EQ(A, -0x1.1780aep+12f);
    EXPECT_EQ(B, 0x1.c0204ep+3f);
    EXPECT_EQ(S, 0x1.26bd8ap+9f);
}

TEST(MaxMin, RepeatedExtremesKeepTheEarliestIndex) {
    const float v[] = {5.0f, 7.0f, 7.0f, 1.0f, 1.0f};
    float max = 0.0f, min = 0.0f;
    int maxIndex = -1, minIndex = -1;
    MaxMinIndexed(v, 0, 4, &max, &maxIndex, &min, &minIndex);
    EXPECT_EQ(max, 7.0f);
    EXPECT_EQ(maxIndex, 1);
    EXPECT_EQ(min, 1.0f);
    EXPECT_EQ(minIndex, 3);

    MaxMinValues(v, 0, 4, &max, &min);
    EXPECT_EQ(max, 7.0f);
    EXPECT_EQ(min, 1.0f);
}

TEST(MaxMin, OneSampleAndSubRange) {
    const float v[] = {9.0f, -3.0f, 2.0f, 8.0f, -4.0f};
    float max = 0.0f, min = 0.0f;
    int maxIndex = -1, minIndex = -1;
    MaxMinValues(v, 2, 2, &max, &min);
    EXPECT_EQ(max, 2.0f);
    EXPECT_EQ(min, 2.0f);
    MaxMinIndexed(v, 2, 2, &max, &maxIndex, &min, &minIndex);
    EXPECT_EQ(maxIndex, 2);
    EXPECT_EQ(minIndex, 2);
    // Samples outside the range are not looked at.
    MaxMinIndexed(v, 1, 3, &max, &maxIndex, &min, &minIndex);
    EXPECT_EQ(max, 8.0f);
    EXPECT_EQ(maxIndex, 3);
    EXPECT_EQ(min, -3.0f);
    EXPECT_EQ(minIndex, 1);
}

// The scans as the definition writes them, one loop.
void MaxMinByTheLoop(const std::vector<float>& v, int first, int last, float* max, int* maxIndex,
                     float* min, int* minIndex) {
    *max = *min = v[first];
    *maxIndex = *minIndex = first;
    for (int i = first + 1; i <= last; ++i) {
        if (v[i] > *max) {
            *max = v[i];
            *maxIndex = i;
        } else if (v[i] < *min) {
            *min = v[i];
            *minIndex = i;
        }
    }
}

bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Ranges of every length around the vector widths, of few distinct values
// so that extremes repeat, with zeros of both signs, infinities and NaN (the
// first sample too), through every scan and the helpers built on them.
TEST(MaxMin, MatchTheLoopOnRepeatsSignedZerosAndNaN) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float palette[] = {0.0f, -0.0f, 1.0f, -1.0f, 2.5f, inf, -inf, nan, 3.0f, -7.0f};
    const std::vector<const KernelSet*> sets = calfirst_testing::KernelSetsToRun();
    calfirst_testing::Xorshift32 rng(5u);
    for (int n = 0; n < 20000; ++n) {
        const int length = 1 + static_cast<int>(rng.Next() % 70);
        const int first = static_cast<int>(rng.Next() % 4);
        const int kinds = 2 + static_cast<int>(rng.Next() % 9);
        std::vector<float> v(first + length);
        for (float& x : v) x = palette[rng.Next() % kinds];
        const int last = first + length - 1;
        float loopMax = 0, loopMin = 0;
        int loopMaxIndex = -1, loopMinIndex = -1;
        MaxMinByTheLoop(v, first, last, &loopMax, &loopMaxIndex, &loopMin, &loopMinIndex);
        for (const KernelSet* set : sets) {
            ASSERT_EQ(set->scans.max(v.data(), first, last), loopMaxIndex)
                << set->name << " case " << n << ": " << first << ".." << last;
            ASSERT_EQ(set->scans.min(v.data(), first, last), loopMinIndex)
                << set->name << " case " << n << ": " << first << ".." << last;
        }
        float max = 0, min = 0, valuesMax = 0, valuesMin = 0;
        int maxIndex = -1, minIndex = -1;
        MaxMinIndexed(v.data(), first, last, &max, &maxIndex, &min, &minIndex);
        MaxMinValues(v.data(), first, last, &valuesMax, &valuesMin);
        ASSERT_TRUE(SameBits(max, loopMax) && SameBits(min, loopMin) &&
                    SameBits(valuesMax, loopMax) && SameBits(valuesMin, loopMin) &&
                    maxIndex == loopMaxIndex && minIndex == loopMinIndex)
            << "case " << n;
    }
}

TEST(MaxLineDeviation, LineThroughTheDataGivesZeroAtFirst) {
    const std::vector<float> v = LineSamples(12, 3.0f, 2.0f);
    float dev = -1.0f;
    int index = -1;
    MaxLineDeviation(v.data(), 4, 11, 3.0f, 2.0f, &dev, &index);
    EXPECT_EQ(dev, 0.0f);
    EXPECT_EQ(index, 4);
}

TEST(MaxLineDeviation, EqualDeviationsKeepTheEarliestIndex) {
    const float v[] = {0.0f, 1.5f, -1.5f, 1.5f};
    float dev = 0.0f;
    int index = -1;
    MaxLineDeviation(v, 0, 3, 0.0f, 0.0f, &dev, &index);
    EXPECT_EQ(dev, 1.5f);
    EXPECT_EQ(index, 1);
}

TEST(MaxLineDeviation, SubtractsInterceptFirstInFloat) {
    // At index 1, (2^24 - 0.5) - 0.5 rounds to 2^24 twice; with the line
    // evaluated first, or in double, the deviation would be 2^24 - 1.
    const float v[] = {0.0f, 16777216.0f};
    float dev = 0.0f;
    int index = -1;
    MaxLineDeviation(v, 0, 1, 0.5f, 0.5f, &dev, &index);
    EXPECT_EQ(dev, 16777216.0f);
    EXPECT_EQ(index, 1);
}

TEST(ZeroPointMarker, MissingAndPresent) {
    struct Case {
        float z;
        bool missing, present;
    };
    const Case cases[] = {
        {static_cast<float>(kNoIndex), true, false},
        {-999.0005f, true, false},
        {-998.998f, false, true},
        {-999.002f, false, true},
        {0.0f, false, true},
        {137.25f, false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsZeroPointMissing(c.z), c.missing) << c.z;
        EXPECT_EQ(IsZeroPointPresent(c.z), c.present) << c.z;
    }
}

struct ZeroPoints {
    int num = -1;
    int allAbsMaxI = -1;
    float best = -1.0f;
    std::vector<float> np;
    std::vector<float> absMax;
    std::vector<int> absMaxI;
};

ZeroPoints Find(const std::vector<float>& v, int first, int last) {
    ZeroPoints z;
    std::vector<float> np(last - first, -7.0f), absMax(last - first, -7.0f);
    std::vector<int> absMaxI(last - first, -7);
    z.best = FindZeroPoints(v.data(), first, last, &z.num, &z.allAbsMaxI, np.data(),
                            absMax.data(), absMaxI.data());
    z.np.assign(np.begin(), np.begin() + z.num);
    z.absMax.assign(absMax.begin(), absMax.begin() + z.num);
    z.absMaxI.assign(absMaxI.begin(), absMaxI.begin() + z.num);
    return z;
}

TEST(FindZeroPoints, NoSignChange) {
    const ZeroPoints z = Find({-2.0f, -6.0f, 0.0f, -3.0f}, 0, 3);
    EXPECT_EQ(z.num, 0);
    EXPECT_EQ(z.allAbsMaxI, 0);
    EXPECT_EQ(z.best, 6.0f);
}

TEST(FindZeroPoints, ZeroIsNonPositive) {
    const ZeroPoints z = Find({1.0f, 0.0f, 1.0f}, 0, 2);
    EXPECT_EQ(z.num, 2);
    EXPECT_EQ(z.np, (std::vector<float>{1.0f, 1.0f}));
    EXPECT_EQ(z.absMax, (std::vector<float>{1.0f, 0.0f}));
    EXPECT_EQ(z.absMaxI, (std::vector<int>{0, 1}));
    EXPECT_EQ(z.allAbsMaxI, 0);
    EXPECT_EQ(z.best, 1.0f);
}

TEST(FindZeroPoints, HalfWavesPeaksAndOpenLastWave) {
    const ZeroPoints z = Find({1.0f, 2.0f, -5.0f, -1.0f, 3.0f}, 0, 4);
    EXPECT_EQ(z.num, 2);
    EXPECT_EQ(z.np, (std::vector<float>{static_cast<float>(2.0 - 5.0 / 7.0), 3.25f}));
    EXPECT_EQ(z.absMax, (std::vector<float>{2.0f, 5.0f}));
    EXPECT_EQ(z.absMaxI, (std::vector<int>{1, 2}));
    EXPECT_EQ(z.allAbsMaxI, 1);
    EXPECT_EQ(z.best, 5.0f);
}

TEST(FindZeroPoints, UnterminatedLastWaveCanHoldTheLargest) {
    // Also: equal magnitudes in later half-waves do not win, and the range
    // starts at an offset so positions are absolute indices.
    const ZeroPoints z = Find({99.0f, 4.0f, -4.0f, 4.0f, -4.0f, -9.0f}, 1, 5);
    EXPECT_EQ(z.num, 3);
    EXPECT_EQ(z.np, (std::vector<float>{1.5f, 2.5f, 3.5f}));
    EXPECT_EQ(z.absMaxI, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(z.allAbsMaxI, 3);
    EXPECT_EQ(z.best, 9.0f);

    const ZeroPoints tie = Find({4.0f, -4.0f, 4.0f}, 0, 2);
    EXPECT_EQ(tie.allAbsMaxI, 0);
}

TEST(FindZeroPoints, CrossingUsesFloatDifferenceAndDoubleDivision) {
    // 1 - 2/3 in double, then rounded; float division would be one ulp lower.
    const ZeroPoints third = Find({-1.0f, 2.0f}, 0, 1);
    ASSERT_EQ(third.num, 1);
    EXPECT_EQ(third.np[0], static_cast<float>(1.0 - 2.0 / 3.0));
    // 2^24 + 1 rounds to 2^24 in float, so the crossing lands exactly on 0.
    const ZeroPoints far = Find({-1.0f, 16777216.0f}, 0, 1);
    ASSERT_EQ(far.num, 1);
    EXPECT_EQ(far.np[0], 0.0f);
}

}  // namespace
}  // namespace calfirst
