// STUB: placeholder until this stage is implemented.
#include "numeric/numeric.h"

namespace calfirst {

void CalEnvelopeCurve(const float*, int, int, int, int*, float*, float*) {}
void FindEnvelopeCandidates(const float*, int, int, int, int, float*, int*, int* MaxNum, float*, int*, int* MinNum) { *MaxNum = *MinNum = 0; }
void FilterEnvelopeCandidates(const float*, int, int, int, int, float*, int*, int*, float*, int*, int*) {}
int ClassifyExtremum(const float*, int, int, float, int) { return 0; }
void InterpolateEnvelope(int, int, int, const float*, const int*, float*, float, float) {}

}  // namespace calfirst
