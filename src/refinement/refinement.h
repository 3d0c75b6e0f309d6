// Free functions of candidate refinement.
#ifndef CALFIRST_REFINEMENT_H
#define CALFIRST_REFINEMENT_H

namespace calfirst {

// Moving mean of |frame - line| over [s, e]; win is raised to 3 when smoothing
// applies.
void SmoothedLineDeviation(const float* frame, float a, float b, float* out, int s, int e,
                           int* win);
// Next local maximum of y after from, or kNoIndex.
int NextLocalMaximum(const float* y, int e, int from);

}  // namespace calfirst

#endif
