// The residual sums taken by single-precision fused multiply-adds against
// the definition, acc = float(double(acc) + double(r) * double(r)) at every
// step: first the search that rules out one of the two ways in which one
// rounding and two could differ, then windows built to hit the other way
// (and magnitudes at the edges of the float range) in every position.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "numeric/kernel_set.h"
#include "numeric/sliding_fit_kernels.h"
#include "support/kernel_choice.h"
#include "support/synthetic_waveform.h"

namespace calfirst {
namespace {

using calfirst_testing::Xorshift32;

// Odd m < 2^24 and N with m * m mod 2^N within 2^(N - gap) of a multiple
// of 2^N (not 0: m * m is odd). For gap 29 such an m would let r * r, with
// r = m * 2^k, round in double onto a float midpoint below bits that acc
// holds, its own bits reading 1 and 28 zeros (or 0 and 28 ones) and then
// more. Squares below 2^(N - gap) are left out: there r * r is under half
// a double ulp of the sum and rounds away whole, as it does in one
// rounding. Beyond N = 48 no 48-bit square can qualify.
std::vector<std::pair<std::uint32_t, int>> SquaresNearMultiples(int gap) {
    std::vector<std::pair<std::uint32_t, int>> found;
    for (std::uint64_t m = 1; m < (std::uint64_t{1} << 24); m += 2) {
        const std::uint64_t square = m * m;
        for (int N = gap; N <= 48; ++N) {
            const std::uint64_t modulus = std::uint64_t{1} << N;
            const std::uint64_t v = square & (modulus - 1);
            const std::uint64_t limit = std::uint64_t{1} << (N - gap);
            const bool low = v > 0 && v <= limit;
            if (!low && v < modulus - limit) continue;
            if (square < modulus && low) continue;
            found.emplace_back(static_cast<std::uint32_t>(m), N);
        }
    }
    return found;
}

TEST(FusedResidualSums, NoSquareOfA24BitIntegerRoundsOntoAMidpoint) {
    EXPECT_TRUE(SquaresNearMultiples(29).empty());
    // One bit weaker, the same search finds the two closest squares: it
    // finds what it looks for.
    const std::vector<std::pair<std::uint32_t, int>> closest = {{13033593u, 39},
                                                                {13395661u, 34}};
    std::vector<std::pair<std::uint32_t, int>> weaker = SquaresNearMultiples(28);
    std::sort(weaker.begin(), weaker.end());
    EXPECT_EQ(weaker, closest);
}

float DefinedStep(float acc, float r) {
    return static_cast<float>(static_cast<double>(acc) +
                              static_cast<double>(r) * static_cast<double>(r));
}

// Whether rounding acc + r * r once to float gives another float than the
// defined step: the double sum s lies on a midpoint of two floats and the
// exact sum s + err does not. err comes from an exact two-sum.
bool OneRoundingDiffers(float acc, float r) {
    const double a = acc;
    const double p = static_cast<double>(r) * static_cast<double>(r);
    const double s = a + p;
    if (!std::isfinite(s)) return false;
    const double pp = s - a;
    const double err = (a - (s - pp)) + (p - pp);
    if (err == 0.0) return false;
    const float f = static_cast<float>(s);
    if (static_cast<double>(f) == s || std::isinf(f)) return false;
    const float g = std::nextafter(f, static_cast<double>(f) < s ? std::numeric_limits<float>::infinity() : 0.0f);
    if ((static_cast<double>(f) + static_cast<double>(g)) * 0.5 != s) return false;
    const float once = err > 0.0 ? std::max(f, g) : std::min(f, g);
    return once != f;
}

// A pair (r0, r1) of samples after which a sum that starts at 0 meets a
// step where one rounding would differ: acc = float(r0 * r0) lies just off
// M - r1 * r1 for a float midpoint M, by half a double ulp of M or less.
bool MakeTiePair(Xorshift32& rng, float* r0, float* r1) {
    for (int attempt = 0; attempt < 100000; ++attempt) {
        const float r = 1.0f + static_cast<float>(rng.Next() >> 9) * 0x1p-23f;
        const double p = static_cast<double>(r) * static_cast<double>(r);
        const double ulp = p < 2.0 ? 0x1p-23 : 0x1p-22;
        const double M = (std::floor(p / ulp - 0.5) + 1.5) * ulp;
        const double gapToM = M - p;
        if (!(gapToM > 0.0 && gapToM < 0x1p-29)) continue;
        const double halfUlp = p < 2.0 ? 0x1p-53 : 0x1p-52;
        static const double kOffsets[] = {1.0, -1.0, 0.5, -0.5, 0.25, -0.25};
        const double target = gapToM + halfUlp * kOffsets[rng.Next() % 6];
        const float acc = static_cast<float>(target);
        if (static_cast<double>(acc) != target) continue;
        const float root = std::sqrt(acc);
        for (int d = -40; d <= 40; ++d) {
            float c = root;
            for (int i = 0; i < (d < 0 ? -d : d); ++i)
                c = std::nextafter(c, d < 0 ? 0.0f : std::numeric_limits<float>::infinity());
            if (DefinedStep(0.0f, c) != acc || !OneRoundingDiffers(acc, r)) continue;
            *r0 = c;
            *r1 = r;
            return true;
        }
    }
    return false;
}

struct Steps {
    int checked = 0;  // among the first four of a window
    int later = 0;
};

// Runs a fused kernel with zero lines (so every residual is the sample
// itself) over [0, size) for half-width h, compares every window with the
// scalar kernel byte for byte, and counts the steps where one rounding
// would have differed from the defined sum.
Steps ExpectSameAsScalar(const KernelSet& set, const std::vector<float>& values, int h) {
    const int last = static_cast<int>(values.size()) - 1;
    const std::vector<float> zero(values.size(), 0.0f);
    std::vector<float> expected(values.size() + 1, -7.0f);
    std::vector<float> actual(values.size() + 1, -7.0f);
    WindowResidualsScalar(values.data(), 0, last, h, zero.data(), zero.data(), expected.data());
    set.fit.residuals(values.data(), 0, last, h, zero.data(), zero.data(), actual.data());
    Steps steps;
    for (int k = 0; k <= last; ++k) {
        EXPECT_EQ(std::memcmp(&expected[k], &actual[k], sizeof(float)), 0)
            << "set " << set.name << ", window " << k << " of half-width " << h
            << ": " << expected[k] << " against " << actual[k];
        const int lo = k - h < 0 ? 0 : k - h;
        const int hi = k + h > last ? last : k + h;
        float acc = 0.0f;
        for (int j = lo; j <= hi; ++j) {
            if (OneRoundingDiffers(acc, values[j])) ++(j - lo < 4 ? steps.checked : steps.later);
            acc = DefinedStep(acc, values[j]);
        }
    }
    EXPECT_EQ(actual[values.size()], -7.0f);
    return steps;
}

const int kHalfWidths[] = {1, 2, 3, 4, 7, 13, 26, 45};

// The sets whose residual sums are fused multiply-adds, where this
// processor has them.
class FusedKernel : public testing::Test {
protected:
    void SetUp() override {
        for (const KernelSet* set : calfirst_testing::KernelSetsToRun()) {
            if (std::strstr(set->features, "fma") != nullptr) sets.push_back(set);
        }
        if (sets.empty()) GTEST_SKIP() << "no fused multiply-add here";
    }
    std::vector<const KernelSet*> sets;
};

// Pairs of samples among zeros, r1 one to six samples after r0, scaled by
// powers of two from tiny to huge: every window that holds a pair meets
// the step at another position, in the checked steps, after them, and in
// the edge windows.
TEST_F(FusedKernel, StepsWhereOneRoundingDiffersComeOutAsDefined) {
    Xorshift32 rng(17u);
    std::vector<float> values(700, 0.0f);
    for (int at = 0; at + 8 < 700; at += 9) {
        float r0 = 0.0f;
        float r1 = 0.0f;
        ASSERT_TRUE(MakeTiePair(rng, &r0, &r1));
        const int scale = static_cast<int>(rng.Next() % 121) - 60;
        values[at] = std::ldexp(r0, scale);
        values[at + 1 + static_cast<int>(rng.Next() % 6)] = std::ldexp(r1, scale);
    }
    for (const KernelSet* set : sets) {
        for (int h : kHalfWidths) {
            const Steps steps = ExpectSameAsScalar(*set, values, h);
            EXPECT_GT(steps.checked, 0) << "half-width " << h;
            if (h >= 2) {
                EXPECT_GT(steps.later, 0) << "half-width " << h;
            }
        }
    }
}

// Sums just below a power of two, subnormal samples and sums, zeros before
// the first non-zero sample, sums that overflow, infinities and NaN.
TEST_F(FusedKernel, SumsAtTheEdgesOfTheFloatRangeComeOutAsDefined) {
    Xorshift32 rng(2024u);
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> values;
    for (int block = 0; block < 80; ++block) {
        const int kind = block % 5;
        for (int i = 0; i < 12; ++i) {
            const float unit = 1.0f + static_cast<float>(rng.Next() >> 9) * 0x1p-23f;
            float v = 0.0f;
            switch (kind) {
            case 0:  // just below a power of two, then small steps across it
                v = i == 0 ? std::nextafter(std::ldexp(1.0f, static_cast<int>(rng.Next() % 40) - 20), 0.0f)
                           : std::ldexp(unit, -12 - static_cast<int>(rng.Next() % 20));
                break;
            case 1:  // subnormal squares and subnormal samples
                v = std::ldexp(unit, -70 - static_cast<int>(rng.Next() % 80));
                break;
            case 2:  // zeros, then anything
                v = i < 6 ? 0.0f : std::ldexp(unit, static_cast<int>(rng.Next() % 100) - 50);
                break;
            case 3:  // sums that reach the float overflow
                v = std::ldexp(unit, 55 + static_cast<int>(rng.Next() % 10));
                break;
            default:  // infinities and NaN among ordinary samples
                v = rng.Next() % 7 == 0 ? (rng.Next() % 2 ? inf : nan) : unit * 1000.0f;
                break;
            }
            values.push_back(rng.Next() % 2 ? v : -v);
        }
    }
    for (const KernelSet* set : sets) {
        for (int h : kHalfWidths) ExpectSameAsScalar(*set, values, h);
    }
}

}  // namespace
}  // namespace calfirst
