// STUB: placeholder until this stage is implemented.
#include "picker/candidate_picker.h"
#include "refinement/refinement.h"

namespace calfirst {

void CandidatePicker::RefineCandidate(const float*, int, int, int, float, float, float, int*, int*) {}
void SmoothedLineDeviation(const float*, float, float, float*, int, int, int*) {}
int NextLocalMaximum(const float*, int, int) { return -999; }

}  // namespace calfirst
