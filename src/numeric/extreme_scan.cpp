#include "numeric/extreme_scan.h"

#include <cstdint>

#include "numeric/sliding_fit_kernels.h"

#if defined(CALFIRST_HAVE_SSE2)
#include <emmintrin.h>
#endif

namespace calfirst {

namespace {

constexpr bool kMax = true;
constexpr bool kMin = false;

template <bool kIsMax>
bool Beyond(float a, float b) {
    return kIsMax ? a > b : a < b;
}

template <bool kIsMax>
int EarliestExtremeScalar(const float* values, int lo, int hi) {
    float best = values[lo];
    int bestIndex = lo;
    for (int j = lo + 1; j <= hi; ++j) {
        if (Beyond<kIsMax>(values[j], best)) {
            best = values[j];
            bestIndex = j;
        }
    }
    return bestIndex;
}

#if defined(CALFIRST_HAVE_SSE2)
// Four lanes at a time: the extreme itself, then the first sample equal to
// it. max_ps(x, m) keeps m where x is NaN, as the scalar scan passes NaN
// over; a NaN first sample is never replaced, so it is the answer. Equal
// extremes of either sign of zero compare equal, and the first one is
// taken, as in the scalar scan.
template <bool kIsMax>
__m128 Extreme(__m128 x, __m128 m) {
    return kIsMax ? _mm_max_ps(x, m) : _mm_min_ps(x, m);
}

template <bool kIsMax>
int EarliestExtreme(const float* values, int lo, int hi) {
    if (hi - lo < 3) return EarliestExtremeScalar<kIsMax>(values, lo, hi);
    const float firstValue = values[lo];
    if (firstValue != firstValue) return lo;
    // Four chains of extremes, so that their latencies overlap.
    __m128 m = _mm_set1_ps(firstValue);
    __m128 m1 = m;
    __m128 m2 = m;
    __m128 m3 = m;
    int j = lo;
    for (; j + 15 < hi; j += 16) {
        m = Extreme<kIsMax>(_mm_loadu_ps(values + j), m);
        m1 = Extreme<kIsMax>(_mm_loadu_ps(values + j + 4), m1);
        m2 = Extreme<kIsMax>(_mm_loadu_ps(values + j + 8), m2);
        m3 = Extreme<kIsMax>(_mm_loadu_ps(values + j + 12), m3);
    }
    for (; j + 3 < hi; j += 4) m = Extreme<kIsMax>(_mm_loadu_ps(values + j), m);
    m = Extreme<kIsMax>(_mm_loadu_ps(values + hi - 3), m);
    m = Extreme<kIsMax>(Extreme<kIsMax>(m1, m), Extreme<kIsMax>(m3, m2));
    m = Extreme<kIsMax>(_mm_shuffle_ps(m, m, _MM_SHUFFLE(2, 3, 0, 1)), m);
    m = Extreme<kIsMax>(_mm_shuffle_ps(m, m, _MM_SHUFFLE(1, 0, 3, 2)), m);
    // m is one of the samples, so a load holds it: the loop returns. The last
    // load ends at hi, and earlier matches are found first.
    for (int j = lo; j <= hi; j += 4) {
        const int at = j + 3 <= hi ? j : hi - 3;
        const int bits = _mm_movemask_ps(_mm_cmpeq_ps(_mm_loadu_ps(values + at), m));
        if (bits != 0) return at + LowestSetBit(static_cast<unsigned>(bits));
    }
    return lo;
}
#else
template <bool kIsMax>
int EarliestExtreme(const float* values, int lo, int hi) {
    return EarliestExtremeScalar<kIsMax>(values, lo, hi);
}
#endif

}  // namespace

bool IntegersWithin(const float* values, int lo, int hi, float limit) {
    int j = lo;
#if defined(CALFIRST_HAVE_SSE2)
    // Truncated to int32 and back, an integer of magnitude at most 2^24
    // comes out the same; anything else (NaN and huge values truncate to
    // INT32_MIN) does not, or fails the bound.
    const __m128 bound = _mm_set1_ps(limit);
    const __m128 noSign = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    __m128 ok = _mm_castsi128_ps(_mm_set1_epi32(-1));
    for (; j + 3 <= hi; j += 4) {
        const __m128 x = _mm_loadu_ps(values + j);
        const __m128 whole = _mm_cmpeq_ps(_mm_cvtepi32_ps(_mm_cvttps_epi32(x)), x);
        ok = _mm_and_ps(ok, _mm_and_ps(whole, _mm_cmple_ps(_mm_and_ps(x, noSign), bound)));
    }
    if (_mm_movemask_ps(ok) != 0xf) return false;
#endif
    for (; j <= hi; ++j) {
        const float v = values[j];
        if (!(v >= -limit && v <= limit)) return false;
        if (static_cast<float>(static_cast<std::int32_t>(v)) != v) return false;
    }
    return true;
}

int EarliestMaxIndexNarrow(const float* values, int lo, int hi) {
    return EarliestExtreme<kMax>(values, lo, hi);
}

int EarliestMinIndexNarrow(const float* values, int lo, int hi) {
    return EarliestExtreme<kMin>(values, lo, hi);
}

int EarliestMaxIndexScalar(const float* values, int lo, int hi) {
    return EarliestExtremeScalar<kMax>(values, lo, hi);
}

int EarliestMinIndexScalar(const float* values, int lo, int hi) {
    return EarliestExtremeScalar<kMin>(values, lo, hi);
}

}  // namespace calfirst
