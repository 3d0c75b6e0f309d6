// STUB: placeholder until this stage is implemented.
#include "picker/candidate_picker.h"

namespace calfirst {

int CandidatePicker::FindHalfWaveStart(const float*, int, float, float, int start, int) { return start; }

}  // namespace calfirst
