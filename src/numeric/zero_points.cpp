// STUB: placeholder until this stage is implemented.
#include "numeric/numeric.h"

namespace calfirst {

bool IsZeroPointMissing(float) { return true; }
bool IsZeroPointPresent(float) { return false; }
float FindZeroPoints(const float*, int, int, int* NP_Num, int* AllAbsMaxI_NP, float*, float*, int*) { *NP_Num = 0; *AllAbsMaxI_NP = 0; return 0; }

}  // namespace calfirst
