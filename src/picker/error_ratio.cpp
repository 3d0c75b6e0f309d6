// STUB: placeholder until this stage is implemented.
#include "picker/candidate_picker.h"

namespace calfirst {

void CandidatePicker::ComputeErrorRatio(const float*, int first, int last, int, float, float*, float*, std::uint8_t*, float*) { for (int i = first; i <= last; ++i) errorRatio[i] = errorRatioStep[i] = 0; }

}  // namespace calfirst
