// The distinct-frame benchmarks of this build, on the kernel set that
// CALFIRST_KERNELS names or the default.
#include <cstdio>
#include <cstring>

#include "entry/entry.h"
#include "kernel_choice.h"

namespace calfirst_bench {
namespace {

const calfirst::KernelSet& Set() {
    static const calfirst::KernelSet& set = calfirst_testing::ChosenKernelSet();
    return set;
}

bool CallOnSet(const std::int16_t* samples, std::int32_t count, CalFirstResult* out) {
    calfirst::NoObserver none;
    return calfirst::RunCalFirst(samples, count, out, none, Set());
}

}  // namespace
}  // namespace calfirst_bench

#define CALFIRST_BENCH_ON_SET , calfirst_bench::Set()
#define CALFIRST_BENCH_CALL calfirst_bench::CallOnSet
#include "distinct_calls.h"
#include "distinct_bench.h"

namespace calfirst_bench {
namespace {

const bool kRegistered = RegisterDistinct<DistinctCalls>("");

}  // namespace
}  // namespace calfirst_bench
