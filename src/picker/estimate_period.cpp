// STUB: placeholder until this stage is implemented.
#include "picker/candidate_picker.h"
#include "picker/front_end.h"

namespace calfirst {

void CandidatePicker::EstimatePeriod(const float*, int, int, int c, float, float, int* tmpST) { *tmpST = c; }
float EstimatePeriodFromHalfWaves(const float*, int, int, int, float, int, int, float, float, int, float) { return -1.0f; }

}  // namespace calfirst
