// STUB: placeholder until this stage is implemented.
#include "numeric/numeric.h"

namespace calfirst {

int RoundHalfEven(float x) { return static_cast<int>(x); }

}  // namespace calfirst
