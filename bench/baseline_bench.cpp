// The distinct-frame benchmarks of the build this one is compared with
// (CALFIRST_BENCH_BASELINE), built against that build's own headers and
// sources with its namespace and its exported function renamed
// (calfirst_baseline, ZUXCalFirstBaseline), so that both builds link into
// one program and are timed in one run.
#define CALFIRST_BENCH_ON_SET
#define CALFIRST_BENCH_CALL ZUXCalFirst
#include "distinct_calls.h"
#include "distinct_bench.h"

namespace calfirst_bench {

bool BaselineCalFirst(const std::int16_t* samples, std::int32_t count, CalFirstResult* out) {
    return ZUXCalFirst(samples, count, out);
}

namespace {

const bool kRegistered = RegisterDistinct<DistinctCalls>("Baseline");

}  // namespace
}  // namespace calfirst_bench
