// STUB: placeholder until this stage is implemented.
#include "numeric/numeric.h"

namespace calfirst {

int FitLine(const float*, int, int, ResidualKind, float* A, float* B, float*) { *A = 0; *B = 0; return -1; }

}  // namespace calfirst
