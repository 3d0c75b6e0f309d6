#include "numeric/arithmetic.h"
#include "numeric/numeric.h"

namespace calfirst {

// The else of the definition's single loop changes nothing (a new maximum
// is never below the minimum), so the two extremes are scanned apart.
void MaxMinValues(const float* values, int first, int last, float* max, float* min,
                  const KernelSet& set) {
    *max = values[set.scans.max(values, first, last)];
    *min = values[set.scans.min(values, first, last)];
}

void MaxMinIndexed(const float* values, int first, int last, float* max, int* maxIndex, float* min,
                   int* minIndex, const KernelSet& set) {
    *maxIndex = set.scans.max(values, first, last);
    *max = values[*maxIndex];
    *minIndex = set.scans.min(values, first, last);
    *min = values[*minIndex];
}

void MaxLineDeviation(const float* values, int first, int last, float A, float B,
                      float* maxDeviation, int* maxIndex) {
    float best = Magnitude(LineDeviation(values, first, A, B));
    int bestIndex = first;
    for (int i = first + 1; i <= last; ++i) {
        const float dev = Magnitude(LineDeviation(values, i, A, B));
        if (dev > best) {
            best = dev;
            bestIndex = i;
        }
    }
    *maxDeviation = best;
    *maxIndex = bestIndex;
}

}  // namespace calfirst
