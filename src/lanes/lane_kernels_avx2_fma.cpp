// The lane kernels on AVX2 with FMA: eight traces per register, the
// residual sums by fused multiply-adds as the sliding fit's AVX2 kernels
// with FMA take them (FusedSum). Only FusedSum's multiply-adds are FMA
// instructions; nothing else may contract.
#include "lanes/lane_kernels.h"

#if defined(CALFIRST_HAVE_AVX2)

#include <cmath>

#include <immintrin.h>

#include "numeric/arithmetic.h"
#include "numeric/sliding_fit_kernels.h"
#include "picker/front_end.h"

#include "numeric/sliding_fit_target.h"

CALFIRST_TARGET_BEGIN("avx2,fma")

#define CALFIRST_KERNEL_NAMESPACE avx2fmalanes
#include "numeric/sliding_fit_body.h"
#include "numeric/sliding_fit_avx2_ops.h"
#include "lanes/lane_body.h"

namespace calfirst {

const LaneKernels kAvx2FmaLaneKernels =
    avx2fmalanes::MakeLaneKernels<avx2fmalanes::Avx2Isa<4, avx2fmalanes::FusedSum>>();

}  // namespace calfirst

CALFIRST_TARGET_END

#endif
