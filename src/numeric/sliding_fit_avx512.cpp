// The sliding-fit kernels on AVX-512: sixteen windows per register, the
// solve in single precision as on AVX2 and the residual sums by fused
// multiply-adds (FusedSum), the few sums where that could round otherwise
// redone in scalar code. Only FusedSum's multiply-adds are FMA
// instructions; nothing else may contract.
#include "numeric/sliding_fit_kernels.h"

#if defined(CALFIRST_HAVE_AVX512)

#include "numeric/avx512_intrinsics.h"

#include "numeric/sliding_fit_target.h"

CALFIRST_TARGET_BEGIN("avx512f,avx2,fma")

#define CALFIRST_KERNEL_NAMESPACE avx512
#include "numeric/sliding_fit_body.h"
#include "numeric/sliding_fit_avx512_ops.h"

namespace calfirst {
namespace avx512 {

// Two registers of windows in flight hide the latency of the fused
// multiply-add chains.
using Isa = Avx512Isa<2, FusedSum>;

}  // namespace avx512

int SolveWindowsAvx512(const WindowSumArrays& sums, int first, int last, int h, int k0, int k1,
                       float* A, float* B, std::uint8_t* CalOk) {
    return avx512::SolveWindows<avx512::Isa>(sums, first, last, h, k0, k1, A, B, CalOk);
}

void WindowResidualsAvx512(const float* values, int first, int last, int h, const float* A,
                           const float* B, float* S) {
    avx512::WindowResiduals<avx512::Isa>(values, first, last, h, A, B, S);
}

}  // namespace calfirst

CALFIRST_TARGET_END

#endif
