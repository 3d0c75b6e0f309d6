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

int EarliestMaxIndexAvx2(const float* values, int lo, int hi) {
    return EarliestExtreme256<true>(values, lo, hi);
}

int EarliestMinIndexAvx2(const float* values, int lo, int hi) {
    return EarliestExtreme256<false>(values, lo, hi);
}

}  // namespace calfirst

CALFIRST_TARGET_END

#endif
