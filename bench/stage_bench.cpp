// Each stage on its own, on the frame of an arrival, to show where time goes.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_waveforms.h"
#include "kernel_choice.h"
#include "numeric/numeric.h"
#include "numeric/kernel_set.h"
#include "numeric/sliding_fit_kernels.h"
#include "picker/candidate_picker.h"
#include "picker/front_end.h"
#include "refinement/refinement.h"
#include "validation/validation.h"

namespace calfirst_bench {
namespace {

using namespace calfirst;

void BM_FitSlidingLines52(benchmark::State& state) {
    const std::vector<float> frame = MakeFrame(Kind::kArrival);
    std::vector<float> A(512), B(512), S(512);
    std::vector<std::uint8_t> ok(512);
    int voidNum = 0;
    for (auto _ : state) {
        FitSlidingLines(frame.data(), 0, 511, 52, A.data(), B.data(), ok.data(), S.data(),
                        &voidNum);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FitSlidingLines52);

// The same fit on each available kernel set, with and without the
// residuals.
void BM_FitSlidingLinesWith(benchmark::State& state, const KernelSet* set, bool residuals) {
    const std::vector<float> frame = MakeFrame(Kind::kArrival);
    std::vector<float> A(512), B(512), S(512);
    std::vector<std::uint8_t> ok(512);
    int voidNum = 0;
    for (auto _ : state) {
        if (residuals) {
            FitSlidingLinesWith(*set, frame.data(), 0, 511, 52, A.data(), B.data(), ok.data(),
                                S.data(), &voidNum);
        } else {
            FitSlidingLinesNoResidualWith(*set, frame.data(), 0, 511, 52, A.data(), B.data());
        }
        benchmark::ClobberMemory();
    }
}

const bool kFitSetsRegistered = [] {
    for (const KernelSet* set : calfirst_testing::KernelSetsToRun()) {
        for (const bool residuals : {true, false}) {
            const std::string name = std::string("BM_FitSlidingLinesWith/set:") + set->name +
                                     "/residuals:" + (residuals ? "1" : "0");
            benchmark::RegisterBenchmark(name.c_str(), BM_FitSlidingLinesWith, set, residuals);
        }
    }
    return true;
}();

void BM_CalEnvelopeCurve(benchmark::State& state) {
    const std::vector<float> frame = MakeFrame(Kind::kArrival);
    std::vector<float> upper(512), lower(512);
    for (auto _ : state) {
        int step = 6;
        CalEnvelopeCurve(frame.data(), 0, 511, 26, &step, upper.data(), lower.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CalEnvelopeCurve);

void BM_EstimateTrendFitTwice(benchmark::State& state) {
    const std::vector<float> frame = MakeFrame(Kind::kArrival);
    std::vector<float> trend(512);
    for (auto _ : state) {
        int step = 6;
        EstimateTrend(frame.data(), 0, 511, 26, 2.0f, kTrendFitTwice, &step, trend.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_EstimateTrendFitTwice);

void BM_EstimatePeriod(benchmark::State& state) {
    const std::vector<float> frame = MakeFrame(Kind::kArrival);
    for (auto _ : state) {
        PeriodEstimate estimate{};
        EstimatePeriod(frame.data(), 0, 511, 26, 2.0f, 1.75f, &estimate);
        benchmark::DoNotOptimize(estimate.tmpST);
    }
}
BENCHMARK(BM_EstimatePeriod);

void BM_ComputeErrorRatio(benchmark::State& state) {
    const std::vector<float> frame = MakeFrame(Kind::kArrival);
    CandidatePicker picker;
    std::vector<float> a(512), b(512), s(512);
    std::vector<std::uint8_t> ok(512);
    for (auto _ : state) {
        picker.ComputeErrorRatio(frame.data(), 0, 511, 26, 2.0f, a.data(), b.data(), ok.data(),
                                 s.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ComputeErrorRatio);

void BM_PickCandidates(benchmark::State& state) {
    const std::vector<float> frame = MakeFrame(Kind::kArrival);
    CandidatePicker picker;
    for (auto _ : state) {
        int period = 0, count = 0;
        CandidateSlot slots[kMaxCandidates];
        picker.PickCandidates(frame.data(), 0, 511, 1, 26, &period, &count, slots);
        benchmark::DoNotOptimize(count);
    }
}
BENCHMARK(BM_PickCandidates);

// The period, curves and fits of the arrival frame, as the driver hands
// them on.
struct FrontEnd {
    FrontEnd() : frame(MakeFrame(Kind::kArrival)), a(512), b(512), s(512) {
        int found = 0;
        CandidateSlot slots[kMaxCandidates];
        picker.PickCandidates(frame.data(), 0, 511, 1, 26, &period, &found, slots);
        std::vector<std::uint8_t> ok(512);
        picker.ComputeErrorRatio(frame.data(), 0, 511, period, 2.0f, a.data(), b.data(),
                                 ok.data(), s.data());
        FindCandidates(picker.errorRatio, picker.errorRatioStep, 0, 511, period, 1.5f, &count,
                       ratioPeak, change);
    }

    std::vector<float> frame, a, b, s;
    CandidatePicker picker;
    int period = 0;
    int count = 0;
    int ratioPeak[3] = {};
    int change[3] = {};
};

void BM_FindCandidates(benchmark::State& state) {
    FrontEnd f;
    for (auto _ : state) {
        int count = 0, ratioPeak[3], change[3];
        FindCandidates(f.picker.errorRatio, f.picker.errorRatioStep, 0, 511, f.period, 1.5f,
                       &count, ratioPeak, change);
        benchmark::DoNotOptimize(count);
    }
}
BENCHMARK(BM_FindCandidates);

// Validation and, for the accepted, refinement of every candidate found.
void BM_ValidateAndRefine(benchmark::State& state) {
    FrontEnd f;
    const LineFits fits{f.a.data(), f.b.data(), f.s.data()};
    for (auto _ : state) {
        for (int p = 0; p < f.count; ++p) {
            CandidateSlot slot{0, 0.0f, 0.0f, 0, 0.0f, 0, 0.0f, 0.0f};
            ValidationWork work;
            const bool passed = ValidateCandidate(f.frame.data(), 0, 511, f.period, 1, fits,
                                                  f.picker.errorRange,
                                                  f.picker.errorRatio[f.ratioPeak[p]],
                                                  &f.change[p], &slot, &work);
            if (passed && slot.candidateValid == 1) {
                RefineCandidate(f.frame.data(), 0, 511, f.period, &slot);
            }
            benchmark::DoNotOptimize(slot.peakIndex);
        }
    }
}
BENCHMARK(BM_ValidateAndRefine);

}  // namespace
}  // namespace calfirst_bench
