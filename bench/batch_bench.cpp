// Many traces at once (TraceBatch) over the distinct frames, on every
// available kernel set (or the one CALFIRST_KERNELS names), in calls of 48
// traces as the SEG-2 batch's files hold them, with and without accounts.
// The time per trace is the counter per_frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "account/explain_traces.h"
#include "batch/trace_batch.h"
#include "distinct_bench.h"
#include "kernel_choice.h"

namespace calfirst_bench {
namespace {

constexpr int kTracesPerCall = 48;

// With accounts, each trace's account of facts as well, as the tool's rows
// need it (TraceAccounts: no curves but the frame, no words).
void BM_Batch(benchmark::State& state, FrameSetGetter getter, const calfirst::KernelSet* set,
              bool withAccounts) {
    const FrameSet& frames = getter();
    if (!frames.error.empty()) {
        state.SkipWithError(frames.error.c_str());
        return;
    }
    const int n = static_cast<int>(frames.frames.size());
    std::vector<calfirst::TraceSamples> traces;
    for (const DistinctFrame& f : frames.frames) {
        traces.push_back({f.samples.data(), static_cast<std::int32_t>(f.samples.size())});
    }
    std::vector<CalFirstResult> records(traces.size());
    const std::unique_ptr<bool[]> returned(new bool[traces.size()]);
    std::vector<calfirst::AnalysisAccount> accounts(withAccounts ? kTracesPerCall : 0);
    calfirst::TraceBatch batch(*set);
    calfirst::TraceAccounts explain;
    for (auto _ : state) {
        for (int t = 0; t < n; t += kTracesPerCall) {
            const int count = std::min(kTracesPerCall, n - t);
            if (withAccounts) {
                explain.Explain(batch, &traces[t], count, &records[t], &returned[t], accounts.data());
            } else {
                batch.Analyse(&traces[t], count, &records[t], &returned[t]);
            }
        }
        benchmark::ClobberMemory();
    }
    SetPerFrame(state, traces.size());
}

const bool kRegistered = [] {
    for (const calfirst::KernelSet* set : calfirst_testing::KernelSetsToRun()) {
        for (const FrameSetGetter getter : {&BatchFrames, &PeriodFrames}) {
            const std::string name = std::string("BM_Batch/set:") + set->name + "/frames:" +
                                     (getter == &BatchFrames ? "batch" : "periods");
            benchmark::RegisterBenchmark(name.c_str(), BM_Batch, getter, set, false)
                ->Unit(benchmark::kMillisecond);
            if (set->lanes != nullptr) {
                const std::string accounts = std::string("BM_BatchAccounts/set:") + set->name +
                                             "/frames:" +
                                             (getter == &BatchFrames ? "batch" : "periods");
                benchmark::RegisterBenchmark(accounts.c_str(), BM_Batch, getter, set, true)
                    ->Unit(benchmark::kMillisecond);
            }
        }
    }
    return true;
}();

}  // namespace
}  // namespace calfirst_bench
