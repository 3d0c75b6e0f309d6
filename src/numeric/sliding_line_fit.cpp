// STUB: placeholder until this stage is implemented.
#include "numeric/numeric.h"

namespace calfirst {

int FitSlidingLines(const float*, int, int, int, float*, float*, std::uint8_t*, float*, int* VoidNum) { *VoidNum = 0; return -1; }

}  // namespace calfirst
