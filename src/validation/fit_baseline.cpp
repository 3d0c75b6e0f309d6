// STUB: placeholder until this stage is implemented.
#include "picker/candidate_picker.h"
#include "validation/validation.h"

namespace calfirst {

void CandidatePicker::FitBaseline(const float*, int, int, const float*, const float*, const float*, int, float*, float*, float*) {}
void SortRowsByColumn(float*, int, int, int) {}

}  // namespace calfirst
