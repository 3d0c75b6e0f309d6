// STUB: placeholder until this stage is implemented.
#include "picker/candidate_picker.h"
#include "validation/validation.h"

namespace calfirst {

void CandidatePicker::LocateCandidateZeroPoints(const float*, int, int, int, float, int, float, float, float* F2NP, int*, float* FNP, int*, float* BNP, int*, float* B2NP) { *F2NP = *FNP = *BNP = *B2NP = -999.0f; }
void ComputeMovingAverage(const float*, float*, int, int, int) {}
void NextZeroPoint(const float*, int, int, int, float, float, SearchDirection, float* z, float*, int*) { *z = -999.0f; }

}  // namespace calfirst
