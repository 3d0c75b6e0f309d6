// The earliest-extreme scan on AVX2: eight samples a load, the last load
// ending at hi and overlapping the one before, so that a window of a few
// dozen samples takes a few loads.
#include "numeric/extreme_scan.h"
#include "numeric/sliding_fit_kernels.h"

#if defined(CALFIRST_HAVE_AVX2)

#include <immintrin.h>

#include "numeric/sliding_fit_target.h"

CALFIRST_TARGET_BEGIN("avx2")

namespace calfirst {

namespace {

template <bool kIsMax>
__m256 Extreme8(__m256 x, __m256 m) {
    return kIsMax ? _mm256_max_ps(x, m) : _mm256_min_ps(x, m);
}

// As the four-lane scan: max_ps(x, m) keeps m where x is NaN, and a NaN
// first sample is the answer. Samples met twice by the overlapping last
// load change neither the extreme nor which equal sample comes first.
template <bool kIsMax>
int EarliestExtreme256(const float* values, int lo, int hi) {
    if (hi - lo < 7) {
        return kIsMax ? EarliestMaxIndexNarrow(values, lo, hi)
                      : EarliestMinIndexNarrow(values, lo, hi);
    }
    const float firstValue = values[lo];
    if (firstValue != firstValue) return lo;
    __m256 m = _mm256_set1_ps(firstValue);
    for (int j = lo; j + 7 < hi; j += 8) m = Extreme8<kIsMax>(_mm256_loadu_ps(values + j), m);
    m = Extreme8<kIsMax>(_mm256_loadu_ps(values + hi - 7), m);
    // m holds no NaN, so any order of reduction gives its extreme.
    m = Extreme8<kIsMax>(_mm256_permute2f128_ps(m, m, 1), m);
    m = Extreme8<kIsMax>(_mm256_shuffle_ps(m, m, _MM_SHUFFLE(2, 3, 0, 1)), m);
    m = Extreme8<kIsMax>(_mm256_shuffle_ps(m, m, _MM_SHUFFLE(1, 0, 3, 2)), m);
    // A window of up to 32 samples, as the envelope's are, gathers where
    // every load equals it and takes the first, so that no branch follows
    // which load holds it.
    if (hi - lo < 32) {
        unsigned long long equal = 0;
        for (int j = lo; j <= hi; j += 8) {
            const int at = j + 7 <= hi ? j : hi - 7;
            const unsigned bits = static_cast<unsigned>(
                _mm256_movemask_ps(_mm256_cmp_ps(_mm256_loadu_ps(values + at), m, _CMP_EQ_OQ)));
            equal |= static_cast<unsigned long long>(bits) << (at - lo);
        }
        return lo + __builtin_ctzll(equal);
    }
    // m is one of the samples, so a load holds it: the loop returns.
    for (int j = lo; j <= hi; j += 8) {
        const int at = j + 7 <= hi ? j : hi - 7;
        const int bits =
            _mm256_movemask_ps(_mm256_cmp_ps(_mm256_loadu_ps(values + at), m, _CMP_EQ_OQ));
        if (bits != 0) return at + LowestSetBit(static_cast<unsigned>(bits));
    }
    return lo;
}

}  // namespace

namespace {

// Of the eight lanes from lane first on, those below n, as a maskload's
// mask.
__m256i LanesBelow(int first, int n) {
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    return _mm256_cmpgt_epi32(_mm256_set1_epi32(n - first), lane);
}

}  // namespace

// The samples [lo, max(pos, hi)] compared with the level in two masked
// loads of eight.
void ExtremumSidesAvx2(const float* p, int lo, int hi, float level, int pos,
                       ExtremumSides* sides) {
    const int top = pos > hi ? pos : hi;
    const int n = top - lo + 1;
    if (n < 1 || n > 16) {
        ExtremumSidesScalar(p, lo, hi, level, pos, sides);
        return;
    }
    const __m256 l = _mm256_set1_ps(level);
    unsigned above = 0;
    unsigned below = 0;
    for (int half = 0; half < 2; ++half) {
        const __m256i valid = LanesBelow(8 * half, n);
        const __m256 x = _mm256_maskload_ps(p + lo + 8 * half, valid);
        const __m256 inside = _mm256_castsi256_ps(valid);
        const unsigned a = static_cast<unsigned>(
            _mm256_movemask_ps(_mm256_and_ps(_mm256_cmp_ps(x, l, _CMP_GT_OQ), inside)));
        const unsigned b = static_cast<unsigned>(
            _mm256_movemask_ps(_mm256_and_ps(_mm256_cmp_ps(x, l, _CMP_LT_OQ), inside)));
        above |= a << (8 * half);
        below |= b << (8 * half);
    }
    SidesFromMasks(above, below, lo, hi, pos, sides);
}

// Sixteen indices a step in two stores of eight, masked; indices must be
// exact floats.
void DrawLineAvx2(float slope, float intercept, int k0, int k1, float* out) {
    if (k0 < 0 || k1 >= (1 << 24) - 16) {
        DrawLineScalar(slope, intercept, k0, k1, out);
        return;
    }
    const __m256 s = _mm256_set1_ps(slope);
    const __m256 c = _mm256_set1_ps(intercept);
    const __m256 iota = _mm256_setr_ps(0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f);
    for (int k = k0; k <= k1; k += 16) {
        for (int half = 0; half < 2; ++half) {
            const int at = k + 8 * half;
            const __m256 kf = _mm256_add_ps(_mm256_set1_ps(static_cast<float>(at)), iota);
            _mm256_maskstore_ps(out + at, LanesBelow(0, k1 - at + 1),
                                _mm256_add_ps(_mm256_mul_ps(kf, s), c));
        }
    }
}

int EarliestMaxIndexAvx2(const float* values, int lo, int hi) {
    return EarliestExtreme256<true>(values, lo, hi);
}

int EarliestMinIndexAvx2(const float* values, int lo, int hi) {
    return EarliestExtreme256<false>(values, lo, hi);
}

}  // namespace calfirst

CALFIRST_TARGET_END

#endif
