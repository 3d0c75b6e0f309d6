// STUB: placeholder until this stage is implemented.
#include "numeric/numeric.h"

namespace calfirst {

void EstimateTrend(const float*, int first, int last, int, float, int, int*, float* dst) { for (int i = first; i <= last; ++i) dst[i] = 0; }

}  // namespace calfirst
