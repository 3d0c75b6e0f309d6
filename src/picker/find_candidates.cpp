// STUB: placeholder until this stage is implemented.
#include "picker/candidate_picker.h"
#include "picker/front_end.h"

namespace calfirst {

void CandidatePicker::FindCandidates(const float*, const float*, int, int, int, float, int* count, int*, int*) { *count = 0; }
void FindFlatRoof(const float*, int first, int last, float, int, int* bin, int* end) { *bin = first; *end = last; }
bool FindMaxForth(const float*, int, int, float, float, float*, int*) { return false; }
bool FindMaxBack(const float*, int, int, float, float, float*, int*) { return false; }
int LocateT0(const float*, int first, int, int) { return first; }

}  // namespace calfirst
