#include "numeric/sliding_fit_kernels.h"

namespace calfirst {

bool KernelSetAvailable(KernelSet set) {
    switch (set) {
    case KernelSet::kScalar:
        return true;
    case KernelSet::kSse2:
#if defined(CALFIRST_HAVE_SSE2)
        return true;
#else
        return false;
#endif
    case KernelSet::kAvx2:
#if defined(CALFIRST_HAVE_AVX2)
        return __builtin_cpu_supports("avx2");
#else
        return false;
#endif
    }
    return false;
}

KernelSet BestKernelSet() {
    if (KernelSetAvailable(KernelSet::kAvx2)) return KernelSet::kAvx2;
    if (KernelSetAvailable(KernelSet::kSse2)) return KernelSet::kSse2;
    return KernelSet::kScalar;
}

}  // namespace calfirst
