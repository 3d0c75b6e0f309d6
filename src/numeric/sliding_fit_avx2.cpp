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
constexpr int kAllLanes = (1 << kLanes) - 1;
// Windows in flight at once, enough to hide the latency of the rounding
// chain of each sum: kGroups registers of centred windows, up to
// kEdgeGroups at the edges.
constexpr int kGroups = 2;
constexpr int kEdgeGroups = 4;

CALFIRST_AVX2 __m256 Iota() {
    return _mm256_setr_ps(0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f);
}

CALFIRST_AVX2 __m256d LowToDouble(__m256 x) { return _mm256_cvtps_pd(_mm256_castps256_ps128(x)); }
CALFIRST_AVX2 __m256d HighToDouble(__m256 x) { return _mm256_cvtps_pd(_mm256_extractf128_ps(x, 1)); }
CALFIRST_AVX2 __m256 ToFloat(__m256d lo, __m256d hi) {
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm256_cvtpd_ps(lo)), _mm256_cvtpd_ps(hi),
                                1);
}

// All ones where |D| exceeds the limit; a NaN gives zeros.
CALFIRST_AVX2 __m256 Solvable(__m256 D) {
    const __m256 absD = _mm256_and_ps(D, _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff)));
    return _mm256_cmp_ps(absD, _mm256_set1_ps(kSolvableLimit), _CMP_GT_OQ);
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

// kGroups * kLanes centred windows from k0 on: lane l of a group reads its
// window's samples from consecutive addresses.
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

// Up to G * kLanes windows from k0 to kEnd anywhere in the range: every lane
// sees each sample of the union of their windows in ascending order and adds
// only those of its own window (a masked residual adds +0.0, which leaves
// the sum unchanged).
template <int G>
CALFIRST_AVX2 void EdgeBlock(const float* values, int first, int last, int h, int k0, int kEnd,
                             const float* A, const float* B, float* S) {
    constexpr int kWidth = G * kLanes;
    const int count = std::min(kWidth, kEnd - k0 + 1);
    alignas(32) float a[kWidth] = {};
    alignas(32) float b[kWidth] = {};
    alignas(32) float lo[kWidth];
    alignas(32) float hi[kWidth];
    for (int l = 0; l < kWidth; ++l) {
        const int k = k0 + l;
        lo[l] = 1.0f;
        hi[l] = 0.0f;
        if (l >= count) continue;
        a[l] = A[k];
        b[l] = B[k];
        lo[l] = static_cast<float>(std::max(first, k - h));
        hi[l] = static_cast<float>(std::min(last, k + h));
    }
    __m256 av[G];
    __m256 bv[G];
    __m256 lov[G];
    __m256 hiv[G];
    Accumulator acc[G];
    for (int g = 0; g < G; ++g) {
        av[g] = _mm256_load_ps(a + g * kLanes);
        bv[g] = _mm256_load_ps(b + g * kLanes);
        lov[g] = _mm256_load_ps(lo + g * kLanes);
        hiv[g] = _mm256_load_ps(hi + g * kLanes);
        acc[g].Clear();
    }
    const int jEnd = std::min(last, k0 + count - 1 + h);
    for (int j = std::max(first, k0 - h); j <= jEnd; ++j) {
        const __m256 jf = _mm256_set1_ps(static_cast<float>(j));
        const __m256 v = _mm256_set1_ps(values[j]);
        for (int g = 0; g < G; ++g) {
            const __m256 r = _mm256_sub_ps(_mm256_sub_ps(v, av[g]), _mm256_mul_ps(jf, bv[g]));
            const __m256 inside = _mm256_and_ps(_mm256_cmp_ps(lov[g], jf, _CMP_LE_OQ),
                                                _mm256_cmp_ps(jf, hiv[g], _CMP_LE_OQ));
            acc[g].Add(_mm256_and_ps(r, inside));
        }
    }
    alignas(32) float s[kWidth];
    for (int g = 0; g < G; ++g) {
        const __m256 n = _mm256_add_ps(_mm256_sub_ps(hiv[g], lov[g]), _mm256_set1_ps(1.0f));
        _mm256_store_ps(s + g * kLanes, acc[g].RootMean(n));
    }
    // cppcheck-suppress uninitvar ; written by the vector stores above
    for (int l = 0; l < count; ++l) S[k0 + l] = s[l];
}

// Windows k0..k1 in edge blocks of as few groups as they need.
CALFIRST_AVX2 void EdgeBlocks(const float* values, int first, int last, int h, int k0, int k1,
                              const float* A, const float* B, float* S) {
    for (int k = k0; k <= k1; k += kEdgeGroups * kLanes) {
        const int groups = (std::min(k1 - k + 1, kEdgeGroups * kLanes) + kLanes - 1) / kLanes;
        switch (groups) {
        case 1:
            EdgeBlock<1>(values, first, last, h, k, k1, A, B, S);
            break;
        case 2:
            EdgeBlock<2>(values, first, last, h, k, k1, A, B, S);
            break;
        case 3:
            EdgeBlock<3>(values, first, last, h, k, k1, A, B, S);
            break;
        default:
            EdgeBlock<kEdgeGroups>(values, first, last, h, k, k1, A, B, S);
            break;
        }
    }
}

// Writes the flags of the lanes at index k when CalOk is given; returns the
// number of degenerate lanes.
int StoreFlags(int bits, std::uint8_t* CalOk, int k) {
    int unsolved = 0;
    for (int l = 0; l < kLanes; ++l) {
        const int solved = (bits >> l) & 1;
        unsolved += 1 - solved;
        if (CalOk != nullptr) CalOk[k + l] = static_cast<std::uint8_t>(solved);
    }
    return unsolved;
}

}  // namespace

CALFIRST_AVX2 int SolveWindowsAvx2(const WindowSumArrays& sums, int first, int last, int h, float* A,
                                   float* B, std::uint8_t* CalOk) {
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
        if (bits != kAllLanes || CalOk != nullptr) voidNum += StoreFlags(bits, CalOk, k);
    }
    return voidNum + SolveWindowsScalar(sums, first, last, h, k, last, A, B, CalOk);
}

CALFIRST_AVX2 void WindowResidualsAvx2(const float* values, int first, int last, int h, const float* A,
                                       const float* B, float* S) {
    constexpr int kBlock = kGroups * kLanes;
    const int centredFirst = first + h;
    const int centredLast = last - h;
    int rest = centredFirst;
    if (centredLast - centredFirst + 1 >= kBlock) {
        // The last block is moved back to end at the last centred window;
        // the windows it repeats come out the same.
        for (int k = centredFirst; k <= centredLast; k += kBlock)
            InteriorBlock(values, h, std::min(k, centredLast - kBlock + 1), A, B, S);
        rest = centredLast + 1;
    }
    EdgeBlocks(values, first, last, h, first, centredFirst - 1, A, B, S);
    EdgeBlocks(values, first, last, h, rest, last, A, B, S);
}

}  // namespace calfirst

#endif
