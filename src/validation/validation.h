// Free functions of candidate validation.
#ifndef CALFIRST_VALIDATION_H
#define CALFIRST_VALIDATION_H

namespace calfirst {

enum SearchDirection { kSearchBefore = 0, kSearchAfter = 1 };

bool CheckRatioGate(float errorRange, float ratioPeak);

// Stable ascending sort of rows of columnCount floats by column key.
void SortRowsByColumn(float* table, int key, int rowCount, int columnCount);

void ComputeMovingAverage(const float* src, float* dst, int first, int last, int length);
void NextZeroPoint(const float* curve, int lo, int hi, int s, float A, float B,
                   SearchDirection direction, float* z, float* peakMagnitude, int* peakIndex);

int FindPeakBefore(const float* frame, int first, int P, float tmpA, float tmpB, int s);
int FindPeakAfter(const float* frame, int last, int P, float tmpA, float tmpB, int s);

}  // namespace calfirst

#endif
