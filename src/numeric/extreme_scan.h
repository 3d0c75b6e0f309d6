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

// What ClassifyExtremum reads around a candidate at pos: the nearest pair
// of neighbours before it, within lo, that lie on one side of the level,
// and the nearest after it, within hi, with where that pair starts. A
// stretch with a lower hi sees the same pair after pos if it starts
// before hi, and none otherwise.
enum ExtremumSide { kNeitherSide = 0, kAboveLevel = 1, kBelowLevel = 2 };
struct ExtremumSides {
    int before;   // an ExtremumSide
    int after;
    int afterAt;  // the pair after pos is (afterAt, afterAt + 1)
};
// +1 for a peak, -1 for a trough, 0 otherwise, from the sides.
int ClassifyBySides(int before, int after);
// One pair at a time, as the envelope defines it, and with the samples
// compared sixteen at a time (AVX2, AVX-512) where the samples read,
// [lo, max(pos, hi)], are at most sixteen.
void ExtremumSidesScalar(const float* p, int lo, int hi, float level, int pos,
                         ExtremumSides* sides);
void ExtremumSidesAvx2(const float* p, int lo, int hi, float level, int pos, ExtremumSides* sides);
void ExtremumSidesAvx512(const float* p, int lo, int hi, float level, int pos,
                         ExtremumSides* sides);
// The sides from which samples from lo on lie above and which below the
// level (bit b for sample lo + b, up to bit 15).
void SidesFromMasks(unsigned above, unsigned below, int lo, int hi, int pos,
                    ExtremumSides* sides);

// out[k] = float(k) * slope + intercept over [k0, k1], one sample at a
// time, and with the last store masked (AVX2, AVX-512).
void DrawLineScalar(float slope, float intercept, int k0, int k1, float* out);
void DrawLineAvx2(float slope, float intercept, int k0, int k1, float* out);
void DrawLineAvx512(float slope, float intercept, int k0, int k1, float* out);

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

// The highest set bit of a non-zero word.
inline int HighestSetBit(unsigned bits) {
#if defined(__GNUC__)
    return 31 - __builtin_clz(bits);
#else
    int bit = 31;
    while (((bits >> bit) & 1u) == 0) --bit;
    return bit;
#endif
}

// Whether every sample of [lo, hi] is an integer of magnitude at most limit
// (at most 2^24).
bool IntegersWithin(const float* values, int lo, int hi, float limit);

}  // namespace calfirst

#endif
