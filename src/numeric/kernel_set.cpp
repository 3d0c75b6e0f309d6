#include "numeric/kernel_set.h"

#include <cstring>

#include "lanes/lane_kernels.h"
#include "numeric/extreme_scan.h"

namespace calfirst {

namespace {

bool Always() { return true; }

#if defined(CALFIRST_HAVE_AVX2)
bool HasAvx2() { return __builtin_cpu_supports("avx2"); }
bool HasAvx2Fma() { return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"); }
#endif
#if defined(CALFIRST_HAVE_AVX512)
bool HasAvx512() {
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx2") &&
           __builtin_cpu_supports("fma");
}
#endif

constexpr ScanKernels kScalarScans = {EarliestMaxIndexScalar, EarliestMinIndexScalar,
                                      ExtremumSidesScalar, DrawLineScalar};

#if defined(CALFIRST_HAVE_AVX2)
constexpr ScanKernels kAvx2Scans = {EarliestMaxIndexAvx2, EarliestMinIndexAvx2,
                                    ExtremumSidesAvx2, DrawLineAvx2};
#endif

// Narrowest first. avx2-fma differs from avx2 only in its residual sums
// (single-precision fused multiply-adds, the steps where they could round
// otherwise redone in scalar code; its solve has no sums to fuse); avx512
// takes sixteen windows at a time and sums as avx2-fma does.
const KernelSet kSets[] = {
    {"scalar", "", Always, {SolveWindowsScalar, WindowResidualsScalar, false}, kScalarScans,
     nullptr},
#if defined(CALFIRST_HAVE_SSE2)
    {"sse2", "sse2", Always, {SolveWindowsSse2, WindowResidualsSse2, true},
     {EarliestMaxIndexNarrow, EarliestMinIndexNarrow, ExtremumSidesScalar, DrawLineScalar},
     nullptr},
#endif
#if defined(CALFIRST_HAVE_AVX2)
    {"avx2", "avx2", HasAvx2, {SolveWindowsAvx2, WindowResidualsAvx2, true}, kAvx2Scans, nullptr},
    {"avx2-fma", "avx2 fma", HasAvx2Fma, {SolveWindowsAvx2, WindowResidualsAvx2Fma, true},
     kAvx2Scans, &kAvx2FmaLaneKernels},
#endif
#if defined(CALFIRST_HAVE_AVX512)
    {"avx512", "avx512f avx2 fma", HasAvx512,
     {SolveWindowsAvx512, WindowResidualsAvx512, true},
     {EarliestMaxIndexAvx512, EarliestMinIndexAvx512, ExtremumSidesAvx512, DrawLineAvx512},
     &kAvx512LaneKernels},
#endif
#if defined(CALFIRST_HAVE_NEON)
    {"neon", "neon", Always, {SolveWindowsNeon, WindowResidualsNeon, true}, kScalarScans,
     nullptr},
#endif
};

constexpr int kSetCount = static_cast<int>(sizeof kSets / sizeof kSets[0]);

const KernelSet& WidestAvailable() {
    for (int i = kSetCount - 1; i > 0; --i) {
        if (IsAvailable(kSets[i])) return kSets[i];
    }
    return kSets[0];
}

}  // namespace

KernelSetList KernelSets() { return KernelSetList{kSets, kSets + kSetCount}; }

const KernelSet& DefaultKernelSet() {
    static const KernelSet& chosen = WidestAvailable();
    return chosen;
}

const KernelSet& ScalarKernelSet() { return kSets[0]; }

const KernelSet* FindKernelSet(const char* name) {
    if (name == nullptr) return nullptr;
    for (const KernelSet& set : kSets) {
        if (std::strcmp(set.name, name) == 0) return &set;
    }
    return nullptr;
}

}  // namespace calfirst
