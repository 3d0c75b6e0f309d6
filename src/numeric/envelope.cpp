// STUB: placeholder until this stage is implemented.
#include "numeric/numeric.h"

namespace calfirst {

void CalEnvelopeCurve(const float*, int, int, int, int*, float*, float*) {}

}  // namespace calfirst
