// The vector paths of the sliding line fit against the plain scalar one:
// same inputs, same bytes, over generated ranges, windows and values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "numeric/numeric.h"
#include "numeric/sliding_fit_kernels.h"
#include "support/kernel_choice.h"
#include "support/sliding_fit_outputs.h"
#include "support/synthetic_waveform.h"

namespace calfirst {
namespace {

using calfirst_testing::kFlagSentinel;
using calfirst_testing::kSentinel;
using calfirst_testing::Xorshift32;

struct Fit : calfirst_testing::SlidingFitOutputs {
    using SlidingFitOutputs::SlidingFitOutputs;
    int status = 0;
};

Fit RunFit(const KernelSet& set, const std::vector<float>& v, int first, int last, int window) {
    Fit fit(last + 1);
    fit.status = FitSlidingLinesWith(set, v.data(), first, last, window, fit.A.data(),
                                     fit.B.data(), fit.CalOk.data(), fit.S.data(), &fit.VoidNum);
    return fit;
}

Fit RunLinesOnly(const KernelSet& set, const std::vector<float>& v, int first, int last, int window) {
    Fit fit(last + 1);
    fit.status =
        FitSlidingLinesNoResidualWith(set, v.data(), first, last, window, fit.A.data(), fit.B.data());
    return fit;
}

bool SameBytes(const std::vector<float>& x, const std::vector<float>& y) {
    return x.size() == y.size() && std::memcmp(x.data(), y.data(), x.size() * sizeof(float)) == 0;
}

// First index whose bytes differ, for the failure message.
int FirstDifference(const std::vector<float>& x, const std::vector<float>& y) {
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (std::memcmp(&x[i], &y[i], sizeof(float)) != 0) return static_cast<int>(i);
    }
    return -1;
}

void ExpectSameFit(const Fit& expected, const Fit& actual) {
    EXPECT_EQ(actual.status, expected.status);
    EXPECT_EQ(actual.VoidNum, expected.VoidNum);
    EXPECT_TRUE(SameBytes(actual.A, expected.A)) << "A at " << FirstDifference(actual.A, expected.A);
    EXPECT_TRUE(SameBytes(actual.B, expected.B)) << "B at " << FirstDifference(actual.B, expected.B);
    EXPECT_TRUE(SameBytes(actual.S, expected.S)) << "S at " << FirstDifference(actual.S, expected.S);
    EXPECT_EQ(actual.CalOk, expected.CalOk);
}

// The sets held against the scalar set, which each test runs as well.
std::vector<const KernelSet*> VectorSets() {
    std::vector<const KernelSet*> sets;
    for (const KernelSet* set : calfirst_testing::KernelSetsToRun()) {
        if (set != &ScalarKernelSet()) sets.push_back(set);
    }
    return sets;
}

enum class Shape { kArrival, kUniform, kLine, kConstant, kSteps, kScaled };
constexpr int kShapes = 6;

// Values over [0, size): recorded-like arrivals, uniform noise from tiny to
// huge scales, exact lines and constants (zero residuals), steps, and int16
// noise or trends scaled by powers of two from subnormal to overflowing
// squares.
std::vector<float> MakeValues(Shape shape, int size, Xorshift32& rng) {
    std::vector<float> v(size);
    switch (shape) {
    case Shape::kArrival: {
        calfirst_testing::ArrivalSpec spec;
        spec.length = size;
        spec.onset = static_cast<int>(rng.Next() % static_cast<std::uint32_t>(size));
        spec.period = 4.0 + rng.Next() % 60;
        spec.amplitude = 1.0 + rng.Next() % 40000;
        spec.noise = rng.Next() % 3000;
        spec.drift = (rng.Centred()) * 8.0;
        spec.offset = rng.Centred() * 40000.0;
        spec.seed = rng.Next();
        const std::vector<std::int16_t> samples = calfirst_testing::MakeArrival(spec);
        v.assign(samples.begin(), samples.end());
        break;
    }
    case Shape::kUniform: {
        static const double kScales[] = {1e-6, 1e-2, 1.0, 3e4, 1e7, 1e15};
        const double scale = kScales[rng.Next() % 6];
        for (float& x : v) x = static_cast<float>(rng.Centred() * scale);
        break;
    }
    case Shape::kLine: {
        const float a = static_cast<float>(rng.Centred() * 2000.0);
        const float b = static_cast<float>(static_cast<int>(rng.Next() % 21) - 10);
        for (int j = 0; j < size; ++j) v[j] = a + b * static_cast<float>(j);
        break;
    }
    case Shape::kConstant: {
        const float c = static_cast<float>(static_cast<int>(rng.Next() % 65536) - 32768);
        for (float& x : v) x = c;
        break;
    }
    case Shape::kSteps: {
        float level = 0.0f;
        for (float& x : v) {
            if (rng.Next() % 40 == 0) level = static_cast<float>(rng.Next() % 20000) - 10000.0f;
            x = level;
        }
        break;
    }
    case Shape::kScaled: {
        const int exponent = static_cast<int>(rng.Next() % 266) - 165;
        const bool trend = rng.Next() % 2 == 0;
        const double c = rng.Centred() * 40000.0;
        const double d = rng.Centred() * (rng.Next() % 2 ? 100.0 : 1.0);
        const double noise = trend ? static_cast<double>(rng.Next() % 60) : 65535.0;
        for (int j = 0; j < size; ++j) {
            double x = std::nearbyint((trend ? c + d * j : 0.0) + rng.Centred() * noise);
            x = x < -32768.0 ? -32768.0 : (x > 32767.0 ? 32767.0 : x);
            v[j] = std::ldexp(static_cast<float>(x), exponent);
        }
        break;
    }
    }
    return v;
}

struct Case {
    int first, last, window;
};

// Ranges from the shortest that slides to longer than the frame, starting
// at 0 or later, with windows from 2 to beyond the range (which falls back).
Case RandomCase(Xorshift32& rng) {
    const int first = (rng.Next() % 3 == 0) ? static_cast<int>(rng.Next() % 60) : 0;
    const int length = 2 + static_cast<int>(std::exp((rng.Centred() + 0.5) * std::log(900.0)));
    const int window = 2 + static_cast<int>(rng.Next() % static_cast<std::uint32_t>(length));
    return Case{first, first + length - 1, window};
}

TEST(FastKernels, SlidingFitMatchesScalarOnGeneratedInputs) {
    const std::vector<const KernelSet*> sets = VectorSets();
    if (calfirst_testing::ForcedKernelSetName() != nullptr && sets.empty()) {
        GTEST_SKIP() << "the scalar set is forced";
    }
    ASSERT_GT(KernelSets().end() - KernelSets().begin(), 1) << "no vector path on this build";
    Xorshift32 rng(20240611u);
    for (int n = 0; n < 3000; ++n) {
        const Case c = RandomCase(rng);
        const Shape shape = static_cast<Shape>(rng.Next() % kShapes);
        const std::vector<float> v = MakeValues(shape, c.last + 1, rng);
        const Fit expected = RunFit(ScalarKernelSet(), v, c.first, c.last, c.window);
        for (const KernelSet* set : sets) {
            SCOPED_TRACE(testing::Message() << set->name << " case " << n << ": " << c.first << ".."
                                            << c.last << " window " << c.window << " shape "
                                            << static_cast<int>(shape));
            ExpectSameFit(expected, RunFit(*set, v, c.first, c.last, c.window));
            if (HasFailure()) return;
        }
    }
}

// The frame with the windows the analysis uses, ranges around the
// boundaries of the kernels' blocks and of exact index sums, and short
// windows far from index 0, where cancellation leaves degenerate windows
// among solved ones.
TEST(FastKernels, SlidingFitMatchesScalarOnChosenGeometries) {
    const Case cases[] = {
        {0, 511, 52},  {0, 511, 26},  {0, 511, 30},  {0, 511, 62},   {0, 511, 64},
        {0, 511, 90},  {0, 511, 2},   {0, 511, 3},   {0, 511, 510},  {0, 3, 2},
        {0, 7, 6},     {0, 8, 6},     {5, 12, 2},    {0, 40, 16},    {0, 47, 16},
        {0, 48, 16},   {0, 49, 16},   {3, 70, 32},   {0, 4095, 4},   {0, 4095, 200},
        {2896, 2899, 2}, {2880, 2999, 2}, {10000, 10100, 6}, {40000, 40300, 5},
        {40000, 40300, 60}, {0, 1023, 64},
    };
    const std::vector<const KernelSet*> sets = VectorSets();
    Xorshift32 rng(99u);
    for (const Case& c : cases) {
        for (int shape = 0; shape < kShapes; ++shape) {
            const std::vector<float> v = MakeValues(static_cast<Shape>(shape), c.last + 1, rng);
            const Fit expected = RunFit(ScalarKernelSet(), v, c.first, c.last, c.window);
            for (const KernelSet* set : sets) {
                SCOPED_TRACE(testing::Message() << set->name << " " << c.first << ".." << c.last
                                                << " window " << c.window << " shape " << shape);
                ExpectSameFit(expected, RunFit(*set, v, c.first, c.last, c.window));
            }
        }
    }
}

// The variant without residuals gives the lines of the full fit and writes
// nothing else.
TEST(FastKernels, LinesOnlyVariantGivesTheFullFitsLines) {
    Xorshift32 rng(4242u);
    std::vector<const KernelSet*> sets = VectorSets();
    sets.push_back(&ScalarKernelSet());
    for (int n = 0; n < 1000; ++n) {
        const Case c = RandomCase(rng);
        const std::vector<float> v = MakeValues(static_cast<Shape>(rng.Next() % kShapes), c.last + 1, rng);
        const Fit full = RunFit(ScalarKernelSet(), v, c.first, c.last, c.window);
        for (const KernelSet* set : sets) {
            SCOPED_TRACE(testing::Message() << "case " << n << ": " << c.first << ".." << c.last
                                            << " window " << c.window);
            const Fit lines = RunLinesOnly(*set, v, c.first, c.last, c.window);
            EXPECT_EQ(lines.status, full.status);
            EXPECT_TRUE(SameBytes(lines.A, full.A));
            EXPECT_TRUE(SameBytes(lines.B, full.B));
            EXPECT_EQ(lines.S, std::vector<float>(lines.S.size(), kSentinel));
            EXPECT_EQ(lines.CalOk, std::vector<std::uint8_t>(lines.CalOk.size(), kFlagSentinel));
            if (HasFailure()) return;
        }
    }
}

// Two fits in one pass, the second on the first's own-line curve, give the
// curve of the two fits in turn, whatever the windows' sizes to each other
// and the range.
TEST(FastKernels, FitsInOnePassGiveTheFitsInTurn) {
    std::vector<const KernelSet*> sets = VectorSets();
    sets.push_back(&ScalarKernelSet());
    Xorshift32 rng(777u);
    const Case chosen[] = {{0, 511, 52}, {0, 511, 2}, {0, 511, 100}, {3, 70, 32},
                           {0, 40, 16},  {0, 8, 6},   {0, 2, 2},     {40000, 40300, 60}};
    for (int n = 0; n < 600; ++n) {
        Case c = n < 8 ? chosen[n] : RandomCase(rng);
        const int window2 = n < 8 ? (n % 2 ? 3 : 26) : 2 + static_cast<int>(rng.Next() % 80);
        const std::vector<float> v =
            MakeValues(static_cast<Shape>(rng.Next() % kShapes), c.last + 1, rng);
        std::vector<float> A(c.last + 1), B(c.last + 1), expected(c.last + 1, kSentinel);
        FitSlidingLinesNoResidualWith(ScalarKernelSet(), v.data(), c.first, c.last, c.window,
                                      A.data(), B.data());
        for (int i = c.first; i <= c.last; ++i) {
            expected[i] = static_cast<float>(i) * B[i] + A[i];
        }
        FitSlidingLinesNoResidualWith(ScalarKernelSet(), expected.data(), c.first, c.last,
                                      window2, A.data(), B.data());
        for (int i = c.first; i <= c.last; ++i) {
            expected[i] = static_cast<float>(i) * B[i] + A[i];
        }
        for (const KernelSet* set : sets) {
            SCOPED_TRACE(testing::Message() << set->name << " case " << n << ": " << c.first << ".."
                                            << c.last << " windows " << c.window << ", "
                                            << window2);
            std::vector<float> dst(c.last + 1, kSentinel);
            FitSlidingLinesTwiceWith(*set, v.data(), c.first, c.last, c.window, window2,
                                     dst.data());
            EXPECT_TRUE(SameBytes(dst, expected)) << "at " << FirstDifference(dst, expected);
            if (HasFailure()) return;
        }
    }
}

// The vector solve compares |D| in single precision; the limit must split
// the floats exactly where their widened values pass 1e-10.
TEST(FastKernels, SolvableLimitIsTheLastFloatNotAbove1e10) {
    EXPECT_LE(static_cast<double>(kSolvableLimit), 1e-10);
    EXPECT_GT(static_cast<double>(std::nextafter(kSolvableLimit, 1.0f)), 1e-10);
}

// The registry: the scalar set first, names found again, the default the
// widest available set.
TEST(FastKernels, RegistryDefaultIsTheWidestAvailableSet) {
    ASSERT_EQ(KernelSets().begin(), &ScalarKernelSet());
    EXPECT_TRUE(IsAvailable(ScalarKernelSet()));
    const KernelSet* widest = &ScalarKernelSet();
    for (const KernelSet& set : KernelSets()) {
        EXPECT_EQ(FindKernelSet(set.name), &set);
        if (IsAvailable(set)) widest = &set;
    }
    EXPECT_EQ(&DefaultKernelSet(), widest);
    EXPECT_EQ(FindKernelSet("avx1024"), nullptr);
    EXPECT_EQ(FindKernelSet(nullptr), nullptr);
}

}  // namespace
}  // namespace calfirst
