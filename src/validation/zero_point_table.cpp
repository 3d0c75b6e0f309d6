// STUB: placeholder until this stage is implemented.
#include "picker/candidate_picker.h"
#include "validation/validation.h"

namespace calfirst {

void CandidatePicker::BuildZeroPointTable(const float*, int, int, int, float, float, float, float, float, float, int, int, int, std::uint8_t* candidateValid, int* tmpNPNum, float*, float*, int*) { *candidateValid = 0; *tmpNPNum = 0; }
void CandidatePicker::ChooseHalfWave(int, int, float, int, float*, const float*, const int*, int*, float*, int*, float*) {}
int FindPeakBefore(const float*, int, int, float, float, int s) { return s; }
int FindPeakAfter(const float*, int, int, float, float, int s) { return s; }

}  // namespace calfirst
