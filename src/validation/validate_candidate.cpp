// STUB: placeholder until this stage is implemented.
#include "picker/candidate_picker.h"
#include "validation/validation.h"

namespace calfirst {

bool CandidatePicker::ValidateCandidate(const float*, int, int, int, int, const float*, const float*, const float*, float, float, const int*, std::uint8_t* candidateValid, float*, float*, int*, float*, int*, float*) { *candidateValid = 0; return false; }
bool CheckRatioGate(float, float) { return false; }

}  // namespace calfirst
