// Classic onset pickers, kept here only as reference points for timing.
#ifndef CALFIRST_REFERENCE_PICKERS_H
#define CALFIRST_REFERENCE_PICKERS_H

namespace calfirst_bench {

// Recursive STA/LTA; returns the first index whose ratio exceeds trigger, or -1.
int StaLtaPick(const float* x, int n, int sta, int lta, float trigger);

// Maeda's AIC straight from the samples; returns the index of its minimum.
int AicPick(const float* x, int n);

}  // namespace calfirst_bench

#endif
