#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "numeric/extreme_scan.h"
#include "numeric/numeric.h"
#include "support/kernel_choice.h"
#include "support/synthetic_waveform.h"

namespace calfirst {
namespace {

constexpr float kSentinel = -12345.0f;

// 0, 1, 2, 3, 4, 3, 2, 1 repeating.
std::vector<float> Triangle(int length) {
    std::vector<float> p(length);
    for (int i = 0; i < length; ++i) {
        const int phase = i % 8;
        p[i] = static_cast<float>(phase <= 4 ? phase : 8 - phase);
    }
    return p;
}

struct Candidates {
    explicit Candidates(int size)
        : maxValues(size), maxIndices(size), minValues(size), minIndices(size) {}
    std::vector<float> maxValues;
    std::vector<int> maxIndices;
    int MaxNum = 0;
    std::vector<float> minValues;
    std::vector<int> minIndices;
    int MinNum = 0;

    std::vector<int> MaxList() const { return {maxIndices.begin(), maxIndices.begin() + MaxNum}; }
    std::vector<int> MinList() const { return {minIndices.begin(), minIndices.begin() + MinNum}; }
};

void Find(const std::vector<float>& p, int first, int last, int period, int step, Candidates* c) {
    FindEnvelopeCandidates(p.data(), first, last, period, step, c->maxValues.data(),
                           c->maxIndices.data(), &c->MaxNum, c->minValues.data(),
                           c->minIndices.data(), &c->MinNum);
}

void Filter(const std::vector<float>& p, int first, int last, int period, int m, Candidates* c) {
    FilterEnvelopeCandidates(p.data(), first, last, period, m, c->maxValues.data(),
                             c->maxIndices.data(), &c->MaxNum, c->minValues.data(),
                             c->minIndices.data(), &c->MinNum);
}

TEST(Envelope, StepClampWritesBackItsOwnRule) {
    struct Case {
        int period, step, clamped;
    };
    // Unlike the trend's rule, this one rounds the quarter period half up.
    const Case cases[] = {{26, 0, 7}, {26, -3, 7}, {26, 7, 7}, {26, 6, 6}, {26, 8, 7},
                          {26, 1, 1}, {10, 3, 3},  {10, 4, 3}, {14, 4, 4}};
    const std::vector<float> p = Triangle(100);
    for (const Case& c : cases) {
        std::vector<float> upper(100), lower(100);
        int step = c.step;
        CalEnvelopeCurve(p.data(), 0, 99, c.period, &step, upper.data(), lower.data());
        EXPECT_EQ(step, c.clamped) << c.period << " " << c.step;
    }
}

TEST(Envelope, TriangleWaveCandidatesAreAllGenuine) {
    const std::vector<float> p = Triangle(41);
    Candidates c(41);
    Find(p, 0, 40, 8, 2, &c);
    EXPECT_EQ(c.MaxList(), (std::vector<int>{4, 12, 20, 28, 36}));
    EXPECT_EQ(c.MinList(), (std::vector<int>{0, 8, 16, 24, 32}));
    Filter(p, 0, 40, 8, 4, &c);
    EXPECT_EQ(c.MaxList(), (std::vector<int>{4, 12, 20, 28, 36}));
    // 0 has nothing before it, but no deeper trough follows within 4 samples.
    EXPECT_EQ(c.MinList(), (std::vector<int>{0, 8, 16, 24, 32}));
}

TEST(Envelope, TriangleWaveEnvelopesEndOnTheEdgeLines) {
    const std::vector<float> p = Triangle(41);
    std::vector<float> upper(42, kSentinel), lower(42, kSentinel);
    int step = 2;
    CalEnvelopeCurve(p.data(), 0, 40, 8, &step, upper.data(), lower.data());

    // Begin line over [0, 7]: Si 28, Sy 16, Sii 140, Siy 64, all exact.
    const float binB = 64.0f / 336.0f;
    const float binBSi = binB * 28.0f;
    const float binA = (16.0f - binBSi) / 8.0f;
    const float binLevel = 0.0f * binB + binA;
    const float beginSlope = static_cast<float>(static_cast<double>(4.0f - binLevel) / 4.0);
    const float beginIntercept = binLevel - 0.0f * beginSlope;
    // End line over [33, 40]: Si 292, Sy 16, Sii 10700, Siy 576.
    const float endB = -64.0f / 336.0f;
    const float endBSi = endB * 292.0f;
    const float endA = (16.0f - endBSi) / 8.0f;
    const float endB40 = 40.0f * endB;
    const float endLevel = endB40 + endA;
    const float endSlope = static_cast<float>(static_cast<double>(endLevel - 4.0f) / 4.0);
    const float end36 = 36.0f * endSlope;
    const float endIntercept = 4.0f - end36;

    for (int k = 0; k <= 3; ++k) {
        const float kSlope = static_cast<float>(k) * beginSlope;
        EXPECT_EQ(upper[k], kSlope + beginIntercept) << k;
    }
    for (int k = 4; k <= 36; ++k) EXPECT_EQ(upper[k], 4.0f) << k;
    for (int k = 37; k <= 40; ++k) {
        const float kSlope = static_cast<float>(k) * endSlope;
        EXPECT_EQ(upper[k], kSlope + endIntercept) << k;
    }
    EXPECT_NEAR(upper[0], 4.0 / 3.0, 1e-6);
    EXPECT_NEAR(upper[40], 4.0 / 3.0, 1e-6);
    for (int k = 0; k <= 40; ++k) EXPECT_EQ(lower[k], 0.0f) << k;
    EXPECT_EQ(upper[41], kSentinel);
    EXPECT_EQ(lower[41], kSentinel);
}

TEST(Envelope, ConstantRangeKeepsEveryCandidateButTheLast) {
    const std::vector<float> p(41, 5.0f);
    Candidates c(41);
    Find(p, 0, 40, 8, 2, &c);
    std::vector<int> maxima, minima{0};
    for (int i = 0; i <= 32; i += 2) maxima.push_back(i);
    for (int i = 1; i <= 31; i += 2) minima.push_back(i);
    EXPECT_EQ(c.MaxList(), maxima);
    EXPECT_EQ(c.MinList(), minima);
    Filter(p, 0, 40, 8, 4, &c);
    maxima.pop_back();
    minima.pop_back();
    EXPECT_EQ(c.MaxList(), maxima);
    EXPECT_EQ(c.MinList(), minima);
}

TEST(Envelope, CandidateScanOnAnOffsetRange) {
    // Minima windows start one sample after the first window's centre,
    // maxima windows one step after it; earliest of equal extremes wins.
    std::vector<float> p(30, 0.0f);
    p[9] = 3.0f;   // in the first window [5, 13]
    p[12] = 3.0f;  // equal to 9: taken only by windows without 9
    p[16] = -2.0f;
    Candidates c(30);
    Find(p, 5, 25, 8, 3, &c);
    // Maxima centres 12, 15, 18, 21: windows [8,16] [11,19] [14,22] [17,25].
    EXPECT_EQ(c.MaxList(), (std::vector<int>{9, 12, 14, 17}));
    // Minima centres 10, 13, 16, 19: windows [6,14] [9,17] [12,20] [15,23].
    EXPECT_EQ(c.MinList(), (std::vector<int>{5, 6, 16}));
}

TEST(Envelope, ClassifyExtremumLooksAtPairsBesideTheCandidate) {
    struct Case {
        std::vector<float> p;
        int lo, hi, pos;
        float level;
        int expected;
    };
    const Case cases[] = {
        {{0, 1, 5, 1, 0}, 0, 4, 2, 5, 1},
        {{5, 1, 0, 1, 5}, 0, 4, 2, 0, -1},
        // A higher neighbour only mixes its pair; the next pair decides.
        {{0, 0, 9, 4, 9, 0, 0}, 0, 6, 3, 4, 1},
        // lo and hi bound the pairs: the deciding pairs lie outside.
        {{0, 0, 9, 4, 0, 0}, 1, 5, 3, 4, 0},
        {{0, 0, 4, 9, 0, 0}, 0, 4, 2, 4, 0},
        // Samples equal to the level decide nothing.
        {{4, 4, 4, 4, 4}, 0, 4, 2, 4, 0},
        {{4, 4, 5, 4, 4}, 0, 4, 2, 5, 1},
        // One side above, the other below.
        {{9, 9, 5, 0, 0}, 0, 4, 2, 5, 0},
        // The candidate's own sample is never in a pair.
        {{0, 0, 100, 0, 0}, 0, 4, 2, -1, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClassifyExtremum(c.p.data(), c.lo, c.hi, c.level, c.pos), c.expected)
            << "pos " << c.pos << " level " << c.level;
    }
}

// Every set's sides of a candidate and segment drawing against the pair
// walk and the plain loop, on stretches of small integers (ties with the level) and
// NaN, with pos inside the stretch and, as the filter's neighbour tests
// give it, beyond hi.
TEST(Envelope, EverySetClassifiesAndDrawsAsTheScalarSteps) {
    calfirst_testing::Xorshift32 rng(31u);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int n = 0; n < 20000; ++n) {
        std::vector<float> p(48);
        for (float& x : p) x = rng.Next() % 23 == 0 ? nan : static_cast<float>(rng.Next() % 5);
        const int lo = static_cast<int>(rng.Next() % 20);
        const int pos = lo + static_cast<int>(rng.Next() % 18);
        const int hi = lo + static_cast<int>(rng.Next() % 20) - 2;
        const float level = static_cast<float>(rng.Next() % 5) - 0.5f * (rng.Next() % 2);
        ExtremumSides expected{};
        ExtremumSidesScalar(p.data(), lo, hi, level, pos, &expected);
        for (const KernelSet* set : calfirst_testing::KernelSetsToRun()) {
            ExtremumSides sides{};
            set->scans.sides(p.data(), lo, hi, level, pos, &sides);
            ASSERT_TRUE(sides.before == expected.before && sides.after == expected.after &&
                        (expected.after == kNeitherSide || sides.afterAt == expected.afterAt))
                << set->name << ": lo " << lo << " hi " << hi << " pos " << pos;
        }
    }
    for (int n = 0; n < 2000; ++n) {
        const float slope = static_cast<float>(rng.Centred() * 1000.0);
        const float intercept = static_cast<float>(rng.Centred() * 30000.0);
        const int k0 = static_cast<int>(rng.Next() % 40);
        const int k1 = k0 + static_cast<int>(rng.Next() % 40) - 2;
        std::vector<float> expected(90, kSentinel);
        DrawLineScalar(slope, intercept, k0, k1, expected.data());
        for (const KernelSet* set : calfirst_testing::KernelSetsToRun()) {
            std::vector<float> out(90, kSentinel);
            set->scans.drawLine(slope, intercept, k0, k1, out.data());
            ASSERT_EQ(std::memcmp(out.data(), expected.data(), 90 * sizeof(float)), 0)
                << set->name << ": " << k0 << ".." << k1;
        }
    }
}

// Candidate maxima at 10 (5), 12 (9), 15 (2), 17 (9), 22 (4), 30 (3) over
// [0, 30] with period 16 (q4 4) and merge distance 8.
std::vector<float> FilterFixture() {
    std::vector<float> p(31, 0.0f);
    p[10] = 5;
    p[11] = 7;
    p[12] = 9;
    p[15] = 2;
    p[17] = 9;
    p[22] = 4;
    p[30] = 3;
    return p;
}

TEST(Envelope, FilterDropsCrowdedAndOutdoneCandidates) {
    const int list[] = {10, 12, 15, 17, 22, 30};
    for (const int sign : {1, -1}) {
        std::vector<float> p = FilterFixture();
        for (float& v : p) v *= static_cast<float>(sign);
        Candidates c(31);
        // The other list holds one unremarkable candidate, which is dropped as last.
        std::vector<float>& values = sign > 0 ? c.maxValues : c.minValues;
        std::vector<int>& indices = sign > 0 ? c.maxIndices : c.minIndices;
        int& count = sign > 0 ? c.MaxNum : c.MinNum;
        std::vector<int>& other = sign > 0 ? c.minIndices : c.maxIndices;
        (sign > 0 ? c.MinNum : c.MaxNum) = 1;
        other[0] = 0;
        for (int n = 0; n < 6; ++n) {
            indices[n] = list[n];
            values[n] = p[list[n]];
        }
        count = 6;
        Filter(p, 0, 30, 16, 8, &c);
        // 10 is no peak and 12 beats it; 12 drops 15, whose forward pairs are
        // cut at 12's bound; 17 (not smaller) ends 12's walk and drops 22;
        // 30 is last and no peak.
        EXPECT_EQ(sign > 0 ? c.MaxList() : c.MinList(), (std::vector<int>{12, 17})) << sign;
        EXPECT_EQ(values[0], 9.0f * sign);
        EXPECT_EQ(values[1], 9.0f * sign);
        EXPECT_EQ(sign > 0 ? c.MinNum : c.MaxNum, 0);
    }
}

TEST(Envelope, InterpolateThroughExtremaAndEdges) {
    struct Case {
        int first, last;
        std::vector<int> indices;
        std::vector<float> values;
        float levelFirst, levelLast;
        std::vector<float> expected;  // over [first, last]
    };
    const Case cases[] = {
        // Extrema on both ends: no edge segment, the levels are unused.
        {2, 10, {2, 6, 10}, {1, 5, 3}, 100, -100, {1, 2, 3, 4, 5, 4.5f, 4, 3.5f, 3}},
        {0, 9, {4, 6}, {2, 4}, 0, 7, {0, 0.5f, 1, 1.5f, 2, 3, 4, 5, 6, 7}},
    };
    for (const Case& c : cases) {
        std::vector<float> out(c.last + 2, kSentinel);
        InterpolateEnvelope(c.first, c.last, static_cast<int>(c.indices.size()), c.values.data(),
                            c.indices.data(), out.data(), c.levelFirst, c.levelLast);
        for (int k = 0; k < c.first; ++k) EXPECT_EQ(out[k], kSentinel) << k;
        for (int k = c.first; k <= c.last; ++k) EXPECT_EQ(out[k], c.expected[k - c.first]) << k;
        EXPECT_EQ(out[c.last + 1], kSentinel);
    }
}

TEST(Envelope, InterpolateUsesTheRoundedInterceptOfEachSegment) {
    // Segment (3, 0.1) to (10, 1): out[k] = k * slope + (y0 - i0 * slope).
    const int indices[] = {3, 10};
    const float values[] = {0.1f, 1.0f};
    std::vector<float> out(11, kSentinel);
    InterpolateEnvelope(3, 10, 2, values, indices, out.data(), 0.0f, 0.0f);
    const float rise = 1.0f - 0.1f;
    const float slope = static_cast<float>(static_cast<double>(rise) / 7.0);
    const float i0Slope = 3.0f * slope;
    const float intercept = 0.1f - i0Slope;
    for (int k = 3; k <= 10; ++k) {
        const float kSlope = static_cast<float>(k) * slope;
        EXPECT_EQ(out[k], kSlope + intercept) << k;
    }
}

TEST(Envelope, FewerThanTwoExtremaLeaveTheOutputUntouched) {
    const std::vector<int> one = {4};
    const std::vector<float> oneValue = {2.0f};
    std::vector<float> out(10, kSentinel);
    InterpolateEnvelope(0, 9, 1, oneValue.data(), one.data(), out.data(), 0.0f, 0.0f);
    for (float v : out) EXPECT_EQ(v, kSentinel);

    // A range of one window yields one candidate of each kind.
    const std::vector<float> p = Triangle(9);
    std::vector<float> upper(9, kSentinel), lower(9, kSentinel);
    int step = 2;
    CalEnvelopeCurve(p.data(), 0, 8, 8, &step, upper.data(), lower.data());
    for (int k = 0; k <= 8; ++k) {
        EXPECT_EQ(upper[k], kSentinel) << k;
        EXPECT_EQ(lower[k], kSentinel) << k;
    }
}

}  // namespace
}  // namespace calfirst
