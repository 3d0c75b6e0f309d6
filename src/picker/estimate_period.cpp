// STUB: placeholder until this stage is implemented.
#include "picker/candidate_picker.h"

namespace calfirst {

void CandidatePicker::EstimatePeriod(const float*, int, int, int c, float, float, int* tmpST) { *tmpST = c; }

}  // namespace calfirst
