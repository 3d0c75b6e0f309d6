// Each stage on its own, on the frame of an arrival, to show where time goes.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench_waveforms.h"
#include "numeric/numeric.h"
#include "numeric/sliding_fit_kernels.h"
#include "picker/candidate_picker.h"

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

// The same fit on each instruction set (0 scalar, 1 SSE2, 2 AVX2), with and
// without the residuals (the second argument).
void BM_FitSlidingLinesWith(benchmark::State& state) {
    const auto set = static_cast<KernelSet>(state.range(0));
    if (!KernelSetAvailable(set)) {
        state.SkipWithError("instruction set not available");
        return;
    }
    const bool residuals = state.range(1) != 0;
    const std::vector<float> frame = MakeFrame(Kind::kArrival);
    std::vector<float> A(512), B(512), S(512);
    std::vector<std::uint8_t> ok(512);
    int voidNum = 0;
    for (auto _ : state) {
        if (residuals) {
            FitSlidingLinesWith(set, frame.data(), 0, 511, 52, A.data(), B.data(), ok.data(),
                                S.data(), &voidNum);
        } else {
            FitSlidingLinesNoResidualWith(set, frame.data(), 0, 511, 52, A.data(), B.data());
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FitSlidingLinesWith)
    ->ArgNames({"set", "residuals"})
    ->ArgsProduct({{0, 1, 2}, {1, 0}});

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
    CandidatePicker picker;
    for (auto _ : state) {
        int period = 0;
        picker.EstimatePeriod(frame.data(), 0, 511, 26, 2.0f, 1.75f, &period);
        benchmark::DoNotOptimize(period);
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
        std::uint8_t valid[3];
        float bi[3], bs[3], level[3], width[3];
        int onset[3], peak[3];
        picker.PickCandidates(frame.data(), 0, 511, 1, 26, &period, &count, valid, bi, bs, onset,
                              level, peak, width);
        benchmark::DoNotOptimize(count);
    }
}
BENCHMARK(BM_PickCandidates);

}  // namespace
}  // namespace calfirst_bench
