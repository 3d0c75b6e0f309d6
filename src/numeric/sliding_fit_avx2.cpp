// Eight windows per register; products, quotients and the residual sums are
// taken in double precision four lanes at a time, as the scalar code does.
// Only these functions are built for AVX2 (no FMA: nothing may contract);
// the dispatcher calls them when the processor has it.
#include "numeric/sliding_fit_kernels.h"

#if defined(CALFIRST_HAVE_AVX2)

#include <immintrin.h>

#include <algorithm>

#define CALFIRST_AVX2 __attribute__((target("avx2")))

namespace calfirst {

namespace {

constexpr int kLanes = 8;
// Interior windows in flight at once, enough to hide the latency of the
// rounding chain of each sum.
constexpr int kGroups = 2;

CALFIRST_AVX2 __m256 Iota() {
    return _mm256_setr_ps(0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f);
}

CALFIRST_AVX2 __m256d LowToDouble(__m256 x) { return _mm256_cvtps_pd(_mm256_castps256_ps128(x)); }
CALFIRST_AVX2 __m256d HighToDouble(__m256 x) { return _mm256_cvtps_pd(_mm256_extractf128_ps(x, 1)); }
CALFIRST_AVX2 __m256 ToFloat(__m256d lo, __m256d hi) {
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm256_cvtpd_ps(lo)), _mm256_cvtpd_ps(hi),
                                1);
}

// All ones where |D|, widened, exceeds 1e-10; a NaN gives zeros.
CALFIRST_AVX2 __m256 Solvable(__m256 D) {
    const __m256 absD = _mm256_and_ps(D, _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff)));
    const __m256d limit = _mm256_set1_pd(1e-10);
    const __m256d lo = _mm256_cmp_pd(LowToDouble(absD), limit, _CMP_GT_OQ);
    const __m256d hi = _mm256_cmp_pd(HighToDouble(absD), limit, _CMP_GT_OQ);
    // Each 64-bit mask narrowed to 32 bits, lanes back in order.
    const __m128 lo32 = _mm_shuffle_ps(_mm256_castps256_ps128(_mm256_castpd_ps(lo)),
                                       _mm256_extractf128_ps(_mm256_castpd_ps(lo), 1),
                                       _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 hi32 = _mm_shuffle_ps(_mm256_castps256_ps128(_mm256_castpd_ps(hi)),
                                       _mm256_extractf128_ps(_mm256_castpd_ps(hi), 1),
                                       _MM_SHUFFLE(2, 0, 2, 0));
    return _mm256_insertf128_ps(_mm256_castps128_ps256(lo32), hi32, 1);
}

// Residual sums as doubles that always hold single-precision values.
struct Accumulator {
    __m256d lo;
    __m256d hi;

    CALFIRST_AVX2 void Clear() {
        lo = _mm256_setzero_pd();
        hi = _mm256_setzero_pd();
    }

    // acc = float(double(acc) + double(r) * double(r)).
    CALFIRST_AVX2 void Add(__m256 r) {
        const __m256d rl = LowToDouble(r);
        const __m256d rh = HighToDouble(r);
        lo = _mm256_cvtps_pd(_mm256_cvtpd_ps(_mm256_add_pd(lo, _mm256_mul_pd(rl, rl))));
        hi = _mm256_cvtps_pd(_mm256_cvtpd_ps(_mm256_add_pd(hi, _mm256_mul_pd(rh, rh))));
    }

    // float(sqrt(double(acc) / double(n))).
    CALFIRST_AVX2 __m256 RootMean(__m256 n) const {
        return ToFloat(_mm256_sqrt_pd(_mm256_div_pd(lo, LowToDouble(n))),
                       _mm256_sqrt_pd(_mm256_div_pd(hi, HighToDouble(n))));
    }
};

// kGroups * kLanes windows from k0 on, all wholly inside the range: lane l
// of a group reads its window's samples from consecutive addresses.
CALFIRST_AVX2 void InteriorBlock(const float* values, int h, int k0, const float* A,
                                 const float* B, float* S) {
    __m256 a[kGroups];
    __m256 b[kGroups];
    __m256 j[kGroups];
    Accumulator acc[kGroups];
    for (int g = 0; g < kGroups; ++g) {
        const int k = k0 + g * kLanes;
        a[g] = _mm256_loadu_ps(A + k);
        b[g] = _mm256_loadu_ps(B + k);
        j[g] = _mm256_add_ps(_mm256_set1_ps(static_cast<float>(k - h)), Iota());
        acc[g].Clear();
    }
    const __m256 one = _mm256_set1_ps(1.0f);
    const float* p = values + (k0 - h);
    for (int t = 0; t <= 2 * h; ++t) {
        for (int g = 0; g < kGroups; ++g) {
            const __m256 v = _mm256_loadu_ps(p + t + g * kLanes);
            const __m256 r = _mm256_sub_ps(_mm256_sub_ps(v, a[g]), _mm256_mul_ps(j[g], b[g]));
            acc[g].Add(r);
            j[g] = _mm256_add_ps(j[g], one);
        }
    }
    const __m256 n = _mm256_set1_ps(static_cast<float>(2 * h + 1));
    for (int g = 0; g < kGroups; ++g)
        _mm256_storeu_ps(S + k0 + g * kLanes, acc[g].RootMean(n));
}

// Up to kLanes windows from k0 to kEnd anywhere in the range: every lane
// sees each sample of the union of their windows in ascending order and adds
// only those of its own window (a masked residual adds +0.0, which leaves
// the sum unchanged).
CALFIRST_AVX2 void EdgeBlock(const float* values, int first, int last, int h, int k0, int kEnd,
                             const float* A, const float* B, float* S) {
    const int count = std::min(kLanes, kEnd - k0 + 1);
    alignas(32) float a[kLanes] = {};
    alignas(32) float b[kLanes] = {};
    alignas(32) float lo[kLanes];
    alignas(32) float hi[kLanes];
    for (int l = 0; l < kLanes; ++l) {
        const int k = k0 + l;
        lo[l] = 1.0f;
        hi[l] = 0.0f;
        if (l >= count) continue;
        a[l] = A[k];
        b[l] = B[k];
        lo[l] = static_cast<float>(std::max(first, k - h));
        hi[l] = static_cast<float>(std::min(last, k + h));
    }
    const __m256 av = _mm256_load_ps(a);
    const __m256 bv = _mm256_load_ps(b);
    const __m256 lov = _mm256_load_ps(lo);
    const __m256 hiv = _mm256_load_ps(hi);
    Accumulator acc;
    acc.Clear();
    const int jEnd = std::min(last, k0 + count - 1 + h);
    for (int j = std::max(first, k0 - h); j <= jEnd; ++j) {
        const __m256 jf = _mm256_set1_ps(static_cast<float>(j));
        const __m256 v = _mm256_set1_ps(values[j]);
        const __m256 r = _mm256_sub_ps(_mm256_sub_ps(v, av), _mm256_mul_ps(jf, bv));
        const __m256 inside = _mm256_and_ps(_mm256_cmp_ps(lov, jf, _CMP_LE_OQ),
                                            _mm256_cmp_ps(jf, hiv, _CMP_LE_OQ));
        acc.Add(_mm256_and_ps(r, inside));
    }
    const __m256 n = _mm256_add_ps(_mm256_sub_ps(hiv, lov), _mm256_set1_ps(1.0f));
    alignas(32) float s[kLanes];
    _mm256_store_ps(s, acc.RootMean(n));
    for (int l = 0; l < count; ++l) S[k0 + l] = s[l];
}

}  // namespace

CALFIRST_AVX2 int SolveWindowsAvx2(const WindowSumArrays& sums, int first, int last, int h,
                                   float* A, float* B, std::uint8_t* CalOk) {
    const __m256 firstF = _mm256_set1_ps(static_cast<float>(first));
    const __m256 lastF = _mm256_set1_ps(static_cast<float>(last));
    const __m256 hF = _mm256_set1_ps(static_cast<float>(h));
    const __m256 one = _mm256_set1_ps(1.0f);
    int voidNum = 0;
    int k = first;
    for (; k + kLanes - 1 <= last; k += kLanes) {
        const __m256 kf = _mm256_add_ps(_mm256_set1_ps(static_cast<float>(k)), Iota());
        const __m256 lo = _mm256_max_ps(firstF, _mm256_sub_ps(kf, hF));
        const __m256 hi = _mm256_min_ps(lastF, _mm256_add_ps(kf, hF));
        const __m256 n = _mm256_add_ps(_mm256_sub_ps(hi, lo), one);
        const __m256 SI = _mm256_loadu_ps(sums.SI + k);
        const __m256 SY = _mm256_loadu_ps(sums.SY + k);
        const __m256 SII = _mm256_loadu_ps(sums.SII + k);
        const __m256 SIY = _mm256_loadu_ps(sums.SIY + k);
        const __m256 D = _mm256_sub_ps(_mm256_mul_ps(n, SII), _mm256_mul_ps(SI, SI));
        const __m256 num = _mm256_sub_ps(_mm256_mul_ps(n, SIY), _mm256_mul_ps(SI, SY));
        // Quotients of floats rounded to double and then to float equal the
        // quotient rounded to float once (53 >= 2 * 24 + 2 bits), so the
        // single-precision division gives the same bytes at twice the width.
        const __m256 b = _mm256_div_ps(num, D);
        const __m256 a = _mm256_div_ps(_mm256_sub_ps(SY, _mm256_mul_ps(b, SI)), n);
        const __m256 ok = Solvable(D);
        _mm256_storeu_ps(A + k, _mm256_and_ps(a, ok));
        _mm256_storeu_ps(B + k, _mm256_and_ps(b, ok));
        const int bits = _mm256_movemask_ps(ok);
        for (int l = 0; l < kLanes; ++l) {
            const int solved = (bits >> l) & 1;
            voidNum += 1 - solved;
            if (CalOk != nullptr) CalOk[k + l] = static_cast<std::uint8_t>(solved);
        }
    }
    return voidNum + SolveWindowsScalar(sums, first, last, h, k, last, A, B, CalOk);
}

CALFIRST_AVX2 void WindowResidualsAvx2(const float* values, int first, int last, int h,
                                       const float* A, const float* B, float* S) {
    constexpr int kBlock = kGroups * kLanes;
    const int interiorFirst = first + h;
    const int interiorLast = last - h;
    int rest = interiorFirst;
    if (interiorLast - interiorFirst + 1 >= kBlock) {
        // The last block is moved back to end at the interior's end; the
        // windows it repeats come out the same.
        for (int k = interiorFirst; k <= interiorLast; k += kBlock)
            InteriorBlock(values, h, std::min(k, interiorLast - kBlock + 1), A, B, S);
        rest = interiorLast + 1;
    }
    for (int k = first; k < interiorFirst; k += kLanes)
        EdgeBlock(values, first, last, h, k, interiorFirst - 1, A, B, S);
    for (int k = rest; k <= last; k += kLanes) EdgeBlock(values, first, last, h, k, last, A, B, S);
}

}  // namespace calfirst

#endif
