// The lane kernels on AVX-512: sixteen traces per register, the residual
// sums by fused multiply-adds as the sliding fit's AVX-512 kernels take
// them (FusedSum). Only FusedSum's multiply-adds are FMA instructions;
// nothing else may contract.
#include "lanes/lane_kernels.h"

#if defined(CALFIRST_HAVE_AVX512)

#include <cmath>

#include "numeric/arithmetic.h"
#include "numeric/avx512_intrinsics.h"
#include "numeric/sliding_fit_kernels.h"
#include "picker/front_end.h"

#include "numeric/sliding_fit_target.h"

CALFIRST_TARGET_BEGIN("avx512f,avx2,fma")

#define CALFIRST_KERNEL_NAMESPACE avx512lanes
#include "numeric/sliding_fit_body.h"
#include "numeric/sliding_fit_avx512_ops.h"
#include "lanes/lane_body.h"

namespace calfirst {

const LaneKernels kAvx512LaneKernels =
    avx512lanes::MakeLaneKernels<avx512lanes::Avx512Isa<4, avx512lanes::FusedSum>>();

}  // namespace calfirst

CALFIRST_TARGET_END

#endif
