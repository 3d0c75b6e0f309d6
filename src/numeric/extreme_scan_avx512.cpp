// The earliest-extreme scan on AVX-512: sixteen samples a load, the tail
// masked, so that a window of a few dozen samples takes a few loads and no
// loop of its own.
#include "numeric/extreme_scan.h"
#include "numeric/sliding_fit_kernels.h"

#if defined(CALFIRST_HAVE_AVX512)

#include "numeric/avx512_intrinsics.h"

#include "numeric/sliding_fit_target.h"

CALFIRST_TARGET_BEGIN("avx512f")

namespace calfirst {

namespace {

__mmask16 FirstLanes(int count) {
    return count >= 16 ? static_cast<__mmask16>(0xffff)
                       : static_cast<__mmask16>((1u << count) - 1u);
}

// As the four-lane scan: max_ps(x, m) keeps m where x is NaN, lanes past hi
// load the first sample, and a NaN first sample is the answer.
template <bool kIsMax>
int EarliestExtreme512(const float* values, int lo, int hi) {
    const float firstValue = values[lo];
    if (firstValue != firstValue) return lo;
    const __m512 fill = _mm512_set1_ps(firstValue);
    const int n = hi - lo + 1;
    __m512 m = fill;
    for (int j = 0; j < n; j += 16) {
        const __m512 x = _mm512_mask_loadu_ps(fill, FirstLanes(n - j), values + lo + j);
        m = kIsMax ? _mm512_max_ps(x, m) : _mm512_min_ps(x, m);
    }
    // m holds no NaN, so any order of reduction gives its extreme.
    const __m512 best = _mm512_set1_ps(kIsMax ? _mm512_reduce_max_ps(m) : _mm512_reduce_min_ps(m));
    // A window of up to 32 samples, as the envelope's are, finds the first
    // equal sample in both halves at once, so that no branch follows which
    // half holds it.
    if (n <= 32) {
        const __mmask16 low = FirstLanes(n);
        const __mmask16 high = FirstLanes(n > 16 ? n - 16 : 0);
        const unsigned equalLow = _mm512_mask_cmp_ps_mask(
            low, _mm512_maskz_loadu_ps(low, values + lo), best, _CMP_EQ_OQ);
        const unsigned equalHigh = _mm512_mask_cmp_ps_mask(
            high, _mm512_maskz_loadu_ps(high, values + lo + 16), best, _CMP_EQ_OQ);
        return lo + LowestSetBit(equalLow | (equalHigh << 16));
    }
    for (int j = 0; j < n; j += 16) {
        const __mmask16 valid = FirstLanes(n - j);
        const __mmask16 equal = _mm512_mask_cmp_ps_mask(
            valid, _mm512_maskz_loadu_ps(valid, values + lo + j), best, _CMP_EQ_OQ);
        if (equal != 0) return lo + j + LowestSetBit(equal);
    }
    return lo;
}

}  // namespace

// The samples [lo, max(pos, hi)] compared with the level in one masked load.
void ExtremumSidesAvx512(const float* p, int lo, int hi, float level, int pos,
                         ExtremumSides* sides) {
    const int top = pos > hi ? pos : hi;
    const int n = top - lo + 1;
    if (n < 1 || n > 16) {
        ExtremumSidesScalar(p, lo, hi, level, pos, sides);
        return;
    }
    const __mmask16 valid = FirstLanes(n);
    const __m512 x = _mm512_maskz_loadu_ps(valid, p + lo);
    const __m512 l = _mm512_set1_ps(level);
    const unsigned above = _mm512_mask_cmp_ps_mask(valid, x, l, _CMP_GT_OQ);
    const unsigned below = _mm512_mask_cmp_ps_mask(valid, x, l, _CMP_LT_OQ);
    SidesFromMasks(above, below, lo, hi, pos, sides);
}

// Sixteen indices a store, the last masked; indices must be exact floats.
void DrawLineAvx512(float slope, float intercept, int k0, int k1, float* out) {
    if (k0 < 0 || k1 >= (1 << 24) - 16) {
        DrawLineScalar(slope, intercept, k0, k1, out);
        return;
    }
    const __m512 s = _mm512_set1_ps(slope);
    const __m512 c = _mm512_set1_ps(intercept);
    const __m512 iota = _mm512_setr_ps(0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f, 9.0f,
                                       10.0f, 11.0f, 12.0f, 13.0f, 14.0f, 15.0f);
    for (int k = k0; k <= k1; k += 16) {
        const __m512 kf = _mm512_add_ps(_mm512_set1_ps(static_cast<float>(k)), iota);
        _mm512_mask_storeu_ps(out + k, FirstLanes(k1 - k + 1),
                              _mm512_add_ps(_mm512_mul_ps(kf, s), c));
    }
}

int EarliestMaxIndexAvx512(const float* values, int lo, int hi) {
    return EarliestExtreme512<true>(values, lo, hi);
}

int EarliestMinIndexAvx512(const float* values, int lo, int hi) {
    return EarliestExtreme512<false>(values, lo, hi);
}

}  // namespace calfirst

CALFIRST_TARGET_END

#endif
