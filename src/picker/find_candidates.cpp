// STUB: placeholder until this stage is implemented.
#include "picker/candidate_picker.h"

namespace calfirst {

void CandidatePicker::FindCandidates(const float*, const float*, int, int, int, float, int* count, int*, int*) { *count = 0; }

}  // namespace calfirst
