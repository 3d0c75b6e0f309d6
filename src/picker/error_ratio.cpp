// STUB: placeholder until this stage is implemented.
#include "picker/candidate_picker.h"
#include "picker/front_end.h"

namespace calfirst {

void CandidatePicker::ComputeErrorRatio(const float*, int first, int last, int, float, float*, float*, std::uint8_t*, float*) { for (int i = first; i <= last; ++i) errorRatio[i] = errorRatioStep[i] = 0; }
void WindowedRatio(const float*, int first, int last, int, float* out) { for (int i = first; i <= last; ++i) out[i] = 0; }

}  // namespace calfirst
