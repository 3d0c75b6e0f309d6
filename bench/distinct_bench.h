// The whole call and each stage over every frame of a distinct-frame set,
// each frame once an iteration, so that the branch predictor cannot learn
// the frames' answers. Written once over Calls, which runs each stage on
// one frame: distinct_bench.cpp for this build, baseline_bench.cpp for the
// build it is compared with. The time per frame is the counter per_frame.
#ifndef CALFIRST_BENCH_DISTINCT_BENCH_H
#define CALFIRST_BENCH_DISTINCT_BENCH_H

#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>

#include "distinct_frames.h"

namespace calfirst_bench {

using FrameSetGetter = const FrameSet& (*)();

// The time per frame of `frames` frames an iteration.
inline void SetPerFrame(benchmark::State& state, std::size_t frames) {
    state.counters["per_frame"] = benchmark::Counter(
        static_cast<double>(frames), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

template <class Stage>
void OverFrames(benchmark::State& state, FrameSetGetter getter, Stage stage) {
    const FrameSet& set = getter();
    if (!set.error.empty()) {
        state.SkipWithError(set.error.c_str());
        return;
    }
    for (auto _ : state) {
        for (const DistinctFrame& frame : set.frames) benchmark::DoNotOptimize(stage(frame));
    }
    SetPerFrame(state, set.frames.size());
}

// BM_<build>Distinct/<stage>/frames:<set> for every stage and set.
template <class Calls>
bool RegisterDistinct(const char* build) {
    struct Stage {
        const char* name;
        double (*run)(const DistinctFrame&);
    };
    const Stage stages[] = {
        {"call", Calls::Call},
        {"detrend", Calls::Detrend},
        {"period", Calls::Period},
        {"envelope", Calls::Envelope},
        {"half-waves", Calls::HalfWaves},
        {"fit-error-ratio", Calls::ErrorRatio},
        {"search", Calls::Search},
        {"validation", Calls::Validate},
        {"picker", Calls::Picker},
    };
    for (const FrameSetGetter getter : {&BatchFrames, &PeriodFrames}) {
        for (const Stage& stage : stages) {
            const std::string name = std::string("BM_") + build + "Distinct/" + stage.name +
                                     "/frames:" + (getter == &BatchFrames ? "batch" : "periods");
            benchmark::RegisterBenchmark(name.c_str(), OverFrames<double (*)(const DistinctFrame&)>,
                                         getter, stage.run)
                ->Unit(benchmark::kMillisecond);
        }
    }
    return true;
}

}  // namespace calfirst_bench

#endif
