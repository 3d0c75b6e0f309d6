// Scans of a range that vectorise. The earliest extreme is the scan that
// the extreme-value helpers and the envelope's candidate windows share:
// strictly greater (or smaller) samples replace the first one, so NaN
// samples after the first are passed over and the earliest of equal
// extremes wins.
#ifndef CALFIRST_EXTREME_SCAN_H
#define CALFIRST_EXTREME_SCAN_H

namespace calfirst {

// One sample at a time, four lanes at a time (SSE2, else one sample at a
// time), eight at a time (AVX2) and sixteen at a time (AVX-512), the last
// two where the build has them. Each kernel set (kernel_set.h) names its
// pair.
int EarliestMaxIndexScalar(const float* values, int lo, int hi);
int EarliestMinIndexScalar(const float* values, int lo, int hi);
int EarliestMaxIndexNarrow(const float* values, int lo, int hi);
int EarliestMinIndexNarrow(const float* values, int lo, int hi);
int EarliestMaxIndexAvx2(const float* values, int lo, int hi);
int EarliestMinIndexAvx2(const float* values, int lo, int hi);
int EarliestMaxIndexAvx512(const float* values, int lo, int hi);
int EarliestMinIndexAvx512(const float* values, int lo, int hi);

// The lowest set bit of a non-zero word.
inline int LowestSetBit(unsigned bits) {
#if defined(__GNUC__)
    return __builtin_ctz(bits);
#else
    int bit = 0;
    while (((bits >> bit) & 1u) == 0) ++bit;
    return bit;
#endif
}

// Whether every sample of [lo, hi] is an integer of magnitude at most limit
// (at most 2^24).
bool IntegersWithin(const float* values, int lo, int hi, float limit);

}  // namespace calfirst

#endif
