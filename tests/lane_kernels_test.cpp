// Each lane kernel against the scalar stage it stands for: a block of
// frames, one a lane, must give in every lane the bytes of the stage on
// that lane's frame alone. Frames: random shapes of every kind the frames
// of a recording take, and windows of the real shot in tests/fixtures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "lanes/lane_kernels.h"
#include "numeric/arithmetic.h"
#include "numeric/extreme_scan.h"
#include "numeric/numeric.h"
#include "numeric/sliding_fit_kernels.h"
#include "picker/front_end.h"
#include "picker/pick_candidates.h"
#include "support/kernel_choice.h"
#include "support/synthetic_waveform.h"

namespace calfirst {
namespace {

using calfirst_testing::Xorshift32;
using Frame = std::vector<float>;

constexpr int kLast = kFrameLength - 1;

// The real shot, scaled to int16 as a recorder's counts would be.
std::vector<float> RealShot() {
    std::ifstream in(CALFIRST_FIXTURE_DIR "/20180307_031245000.0.DAT");
    std::vector<double> values;
    double v = 0.0;
    while (in >> v) values.push_back(v);
    double peak = 0.0;
    for (double x : values) peak = std::max(peak, std::fabs(x));
    std::vector<float> shot;
    for (double x : values) shot.push_back(std::round(x / peak * 30000.0));
    return shot;
}

Frame RandomFrame(Xorshift32& rng) {
    Frame f(kFrameLength);
    const int kind = static_cast<int>(rng.Next() % 7);
    if (kind == 0) {  // an arrival in noise, with drift and offset
        calfirst_testing::ArrivalSpec spec;
        spec.length = kFrameLength;
        spec.onset = static_cast<int>(rng.Next() % 480);
        spec.period = 6.0 + rng.Next() % 90;
        spec.amplitude = 50.0 + rng.Next() % 30000;
        spec.noise = rng.Next() % 4000;
        spec.drift = rng.Centred() * 20.0;
        spec.offset = rng.Centred() * 20000.0;
        spec.polarity = rng.Next() % 2 ? 1 : -1;
        spec.seed = rng.Next();
        const std::vector<std::int16_t> s = calfirst_testing::MakeArrival(spec);
        f.assign(s.begin(), s.end());
    } else if (kind == 1) {  // full-range noise
        for (float& x : f) x = calfirst_testing::ClampToInt16(rng.Centred() * 70000.0);
    } else if (kind == 2) {  // a constant, or near one
        const float c = static_cast<float>(static_cast<int>(rng.Next() % 60000) - 30000);
        for (float& x : f) x = c + static_cast<float>(rng.Next() % 2);
    } else if (kind == 3) {  // spikes
        for (float& x : f) x = rng.Next() % 40 == 0 ? rng.Centred() * 60000.0f : 0.0f;
    } else if (kind == 4) {  // a square wave from some sample on
        const int at = static_cast<int>(rng.Next() % 512);
        const int half = 2 + static_cast<int>(rng.Next() % 30);
        for (int i = 0; i < kFrameLength; ++i)
            f[i] = i < at ? 0.0f : (((i - at) / half) % 2 ? 32767.0f : -32768.0f);
    } else if (kind == 5) {  // small integers: many exact ties and zeros
        for (float& x : f) x = static_cast<float>(static_cast<int>(rng.Next() % 5) - 2);
    } else {  // a ramp
        const float a = rng.Centred() * 30000.0f;
        const float b = rng.Centred() * 100.0f;
        for (int i = 0; i < kFrameLength; ++i) f[i] = std::round(a + b * static_cast<float>(i));
    }
    return f;
}

std::vector<Frame> TestFrames() {
    std::vector<Frame> frames;
    const std::vector<float> shot = RealShot();
    for (int stride = 1; stride <= 4; stride *= 2) {
        for (int start = 0; start + kFrameLength * stride <= static_cast<int>(shot.size());
             start += 97 * stride) {
            Frame f(kFrameLength);
            for (int i = 0; i < kFrameLength; ++i) f[i] = shot[start + i * stride];
            frames.push_back(f);
        }
    }
    Xorshift32 rng(2025u);
    while (frames.size() < 400) frames.push_back(RandomFrame(rng));
    return frames;
}

// The frame less its trend, as the driver forms it.
Frame Detrended(const Frame& f) {
    Frame trend(kFrameLength);
    Frame out(kFrameLength);
    int step = 6;
    EstimateTrend(f.data(), 0, kLast, 26, 2.0f, kTrendFitTwice, &step, trend.data());
    for (int i = 0; i <= kLast; ++i) out[i] = f[i] - trend[i];
    return out;
}

class LaneKernelsTest : public testing::Test {
protected:
    void SetUp() override {
        for (const KernelSet* set : calfirst_testing::KernelSetsToRun()) {
            if (set->lanes != nullptr) sets.push_back(set);
        }
        if (sets.empty()) GTEST_SKIP() << "no lane kernels here";
        frames = TestFrames();
    }

    // The frames of lanes [b, b + L) of frames, one row of L values an index.
    static std::vector<float> Block(const std::vector<Frame>& frames, std::size_t b, int L) {
        std::vector<float> block(static_cast<std::size_t>(kFrameLength) * L);
        for (int l = 0; l < L; ++l) {
            const Frame& f = frames[std::min(b + l, frames.size() - 1)];
            for (int i = 0; i <= kLast; ++i) block[i * L + l] = f[i];
        }
        return block;
    }

    static Frame Lane(const std::vector<float>& block, int L, int l, int rows = kFrameLength) {
        Frame f(static_cast<std::size_t>(rows));
        for (int i = 0; i < rows; ++i) f[i] = block[i * L + l];
        return f;
    }

    static bool Same(const Frame& a, const Frame& b) {
        return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * 4) == 0;
    }

    // Runs check(set, block, b, L) on every block of frames.
    template <class Check>
    void ForEachBlock(const std::vector<Frame>& of, Check check) {
        for (const KernelSet* set : sets) {
            const int L = set->lanes->lanes;
            for (std::size_t b = 0; b < of.size(); b += L) {
                SCOPED_TRACE(testing::Message() << set->name << " frames " << b << "..");
                check(*set, Block(of, b, L), b, L);
                if (HasFailure()) return;
            }
        }
    }

    std::vector<const KernelSet*> sets;
    std::vector<Frame> frames;
};

TEST_F(LaneKernelsTest, OwnLinesAreTheScalarFitsOwnLines) {
    std::vector<Frame> inputs = frames;
    for (std::size_t i = 0; i < frames.size(); i += 3) inputs.push_back(Detrended(frames[i]));
    for (const int window : {52, 26, 30, 91}) {
        LaneFitGeometry g{};
        ASSERT_TRUE(MakeLaneFitGeometry(window, &g));
        ForEachBlock(inputs, [&](const KernelSet& set, const std::vector<float>& block,
                                 std::size_t b, int L) {
            std::vector<float> out(block.size());
            set.lanes->ownLines(g, block.data(), out.data());
            for (int l = 0; l < L && b + l < inputs.size(); ++l) {
                Frame A(kFrameLength), B(kFrameLength), expected(kFrameLength);
                FitSlidingLinesNoResidualWith(ScalarKernelSet(), inputs[b + l].data(), 0, kLast,
                                              window, A.data(), B.data());
                for (int i = 0; i <= kLast; ++i) expected[i] = OwnLineAt(A.data(), B.data(), i);
                EXPECT_TRUE(Same(Lane(out, L, l), expected)) << "window " << window << " lane " << l;
            }
        });
    }
}

TEST_F(LaneKernelsTest, FitWithResidualsIsTheScalarFit) {
    for (const int period : {15, 24, 26, 37, 45}) {
        const int window = ErrorRatioSegment(period, kSegmentFactor);
        LaneFitGeometry g{};
        ASSERT_TRUE(MakeLaneFitGeometry(window, &g));
        ForEachBlock(frames, [&](const KernelSet& set, const std::vector<float>& block,
                                 std::size_t b, int L) {
            std::vector<float> A(block.size()), B(block.size()), S(block.size());
            set.lanes->fitWithResiduals(g, block.data(), A.data(), B.data(), S.data());
            for (int l = 0; l < L && b + l < frames.size(); ++l) {
                Frame eA(kFrameLength), eB(kFrameLength), eS(kFrameLength);
                std::vector<std::uint8_t> ok(kFrameLength);
                int voidNum = 0;
                FitSlidingLinesWith(ScalarKernelSet(), frames[b + l].data(), 0, kLast, window,
                                    eA.data(), eB.data(), ok.data(), eS.data(), &voidNum);
                EXPECT_TRUE(Same(Lane(A, L, l), eA)) << "period " << period << " lane " << l;
                EXPECT_TRUE(Same(Lane(B, L, l), eB)) << "period " << period << " lane " << l;
                EXPECT_TRUE(Same(Lane(S, L, l), eS)) << "period " << period << " lane " << l;
            }
        });
    }
}

TEST_F(LaneKernelsTest, EnvelopeWindowsAndEdgesAreTheScalarScans) {
    EnvelopeWindows maxima{};
    EnvelopeWindows minima{};
    EnvelopeCandidateWindows(0, kLast, 26, 6, &maxima, &minima);
    ForEachBlock(frames, [&](const KernelSet& set, const std::vector<float>& block, std::size_t b,
                             int L) {
        const int rows = std::max(maxima.Count(), minima.Count());
        std::vector<float> maxV(rows * L), maxI(rows * L), minV(rows * L), minI(rows * L);
        set.lanes->windowExtremes(block.data(), maxima, minima, maxV.data(), maxI.data(),
                                  minV.data(), minI.data());
        float bin[kMaxLanes];
        float end[kMaxLanes];
        set.lanes->lineLevels(block.data(), 0, 25, 0, bin);
        set.lanes->lineLevels(block.data(), 486, kLast, kLast, end);
        for (int l = 0; l < L && b + l < frames.size(); ++l) {
            const float* p = frames[b + l].data();
            for (int w = 0; w < maxima.Count(); ++w) {
                const int c = w == 0 ? maxima.hw : maxima.firstCentre + (w - 1) * maxima.step;
                const int i = EarliestMaxIndexScalar(p, c - maxima.hw, c + maxima.hw);
                EXPECT_EQ(static_cast<int>(maxI[w * L + l]), i) << "lane " << l << " window " << w;
                EXPECT_EQ(std::memcmp(&maxV[w * L + l], &p[i], 4), 0);
            }
            for (int w = 0; w < minima.Count(); ++w) {
                const int c = w == 0 ? minima.hw : minima.firstCentre + (w - 1) * minima.step;
                const int i = EarliestMinIndexScalar(p, c - minima.hw, c + minima.hw);
                EXPECT_EQ(static_cast<int>(minI[w * L + l]), i) << "lane " << l << " window " << w;
                EXPECT_EQ(std::memcmp(&minV[w * L + l], &p[i], 4), 0);
            }
            const float eBin = EnvelopeEdgeLevel(p, 0, 25, 0);
            const float eEnd = EnvelopeEdgeLevel(p, 486, kLast, kLast);
            EXPECT_EQ(std::memcmp(&bin[l], &eBin, 4), 0) << "lane " << l;
            EXPECT_EQ(std::memcmp(&end[l], &eEnd, 4), 0) << "lane " << l;
        }
    });
}

TEST_F(LaneKernelsTest, HalfWaveEstimatesAreTheScalarEstimates) {
    // The twice-detrended frames the period stage gives the half-waves, and
    // frames as they come.
    std::vector<Frame> inputs;
    for (const Frame& f : frames) {
        const Frame d = Detrended(f);
        Frame slow(kFrameLength);
        int step = 6;
        EstimateTrend(d.data(), 0, kLast, 26, 2.0f, kTrendFitEnvelope, &step, slow.data());
        Frame twice(kFrameLength);
        for (int i = 0; i <= kLast; ++i) twice[i] = d[i] - slow[i];
        inputs.push_back(twice);
        inputs.push_back(f);
    }
    const HalfWaveParameters p = PeriodStageHalfWaves(0, kLast, 26, 1.75f);
    ForEachBlock(inputs, [&](const KernelSet& set, const std::vector<float>& block, std::size_t b,
                             int L) {
        std::vector<float> work(4 * block.size());
        float estimates[kMaxLanes];
        set.lanes->halfWaveEstimates(block.data(), p, estimates, work.data());
        for (int l = 0; l < L && b + l < inputs.size(); ++l) {
            const float expected =
                EstimatePeriodFromHalfWaves(inputs[b + l].data(), 0, kLast, p.c, p.e, p.wFirst,
                                            p.wLast, p.wIn, p.amplitudeFraction, p.n, p.wNb);
            EXPECT_EQ(std::memcmp(&estimates[l], &expected, 4), 0)
                << "lane " << l << ": " << estimates[l] << " against " << expected;
        }
    });
}

TEST_F(LaneKernelsTest, ErrorRatiosAreTheScalarCurves) {
    for (const int period : {15, 24, 45}) {
        const int seg = ErrorRatioSegment(period, kSegmentFactor);
        std::vector<Frame> errors;
        for (const Frame& f : frames) {
            Frame A(kFrameLength), B(kFrameLength), S(kFrameLength);
            std::vector<std::uint8_t> ok(kFrameLength);
            int voidNum = 0;
            FitSlidingLines(f.data(), 0, kLast, seg, A.data(), B.data(), ok.data(), S.data(),
                            &voidNum);
            errors.push_back(S);
        }
        ForEachBlock(errors, [&](const KernelSet& set, const std::vector<float>& block,
                                 std::size_t b, int L) {
            std::vector<float> ratio(block.size()), step(block.size());
            float ranges[kMaxLanes];
            set.lanes->errorRatios(block.data(), seg, ratio.data(), step.data(), ranges);
            for (int l = 0; l < L && b + l < errors.size(); ++l) {
                Frame expected(kFrameLength, 0.0f);
                WindowedRatio(errors[b + l].data(), 0, kLast, seg, expected.data());
                Frame expectedStep(kFrameLength, 0.0f);
                for (int i = 1; i <= kLast; ++i) expectedStep[i] = expected[i] - expected[i - 1];
                const float range = FitErrorRange(errors[b + l].data(), 0, kLast);
                EXPECT_TRUE(Same(Lane(ratio, L, l), expected)) << "period " << period << " lane " << l;
                EXPECT_TRUE(Same(Lane(step, L, l), expectedStep)) << "period " << period << " lane " << l;
                EXPECT_EQ(std::memcmp(&ranges[l], &range, 4), 0) << "lane " << l;
            }
        });
    }
}

}  // namespace
}  // namespace calfirst
