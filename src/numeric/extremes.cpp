// STUB: placeholder until this stage is implemented.
#include "numeric/numeric.h"

namespace calfirst {

void MaxMinValues(const float* v, int first, int, float* max, float* min) { *max = *min = v[first]; }
void MaxMinIndexed(const float* v, int first, int, float* max, int* maxIndex, float* min, int* minIndex) { *max = *min = v[first]; *maxIndex = *minIndex = first; }
void MaxLineDeviation(const float*, int first, int, float, float, float* maxDeviation, int* maxIndex) { *maxDeviation = 0; *maxIndex = first; }

}  // namespace calfirst
