// STUB: placeholder until this stage is implemented.
#include "picker/candidate_picker.h"

namespace calfirst {

void CandidatePicker::RefineCandidate(const float*, int, int, int, float, float, float, int*, int*) {}

}  // namespace calfirst
