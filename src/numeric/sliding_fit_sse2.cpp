// Four windows per register; products, quotients and the residual sums are
// taken in double precision two lanes at a time, as the scalar code does.
#include "numeric/sliding_fit_kernels.h"

#if defined(CALFIRST_HAVE_SSE2)

#include <emmintrin.h>

#include <algorithm>

namespace calfirst {

namespace {

constexpr int kLanes = 4;
// Interior windows in flight at once, enough to hide the latency of the
// rounding chain of each sum.
constexpr int kGroups = 3;

__m128 Iota() { return _mm_setr_ps(0.0f, 1.0f, 2.0f, 3.0f); }

__m128d LowToDouble(__m128 x) { return _mm_cvtps_pd(x); }
__m128d HighToDouble(__m128 x) { return _mm_cvtps_pd(_mm_movehl_ps(x, x)); }
__m128 ToFloat(__m128d lo, __m128d hi) {
    return _mm_movelh_ps(_mm_cvtpd_ps(lo), _mm_cvtpd_ps(hi));
}

// All ones where |D|, widened, exceeds 1e-10; a NaN gives zeros.
__m128 Solvable(__m128 D) {
    const __m128 absD = _mm_and_ps(D, _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff)));
    const __m128d limit = _mm_set1_pd(1e-10);
    const __m128d lo = _mm_cmpgt_pd(LowToDouble(absD), limit);
    const __m128d hi = _mm_cmpgt_pd(HighToDouble(absD), limit);
    return _mm_shuffle_ps(_mm_castpd_ps(lo), _mm_castpd_ps(hi), _MM_SHUFFLE(2, 0, 2, 0));
}

// Residual sums as doubles that always hold single-precision values.
struct Accumulator {
    __m128d lo = _mm_setzero_pd();
    __m128d hi = _mm_setzero_pd();

    // acc = float(double(acc) + double(r) * double(r)).
    void Add(__m128 r) {
        const __m128d rl = LowToDouble(r);
        const __m128d rh = HighToDouble(r);
        lo = _mm_cvtps_pd(_mm_cvtpd_ps(_mm_add_pd(lo, _mm_mul_pd(rl, rl))));
        hi = _mm_cvtps_pd(_mm_cvtpd_ps(_mm_add_pd(hi, _mm_mul_pd(rh, rh))));
    }

    // float(sqrt(double(acc) / double(n))).
    __m128 RootMean(__m128 n) const {
        return ToFloat(_mm_sqrt_pd(_mm_div_pd(lo, LowToDouble(n))),
                       _mm_sqrt_pd(_mm_div_pd(hi, HighToDouble(n))));
    }
};

// kGroups * kLanes windows from k0 on, all wholly inside the range: lane l
// of a group reads its window's samples from consecutive addresses.
void InteriorBlock(const float* values, int h, int k0, const float* A, const float* B, float* S) {
    __m128 a[kGroups];
    __m128 b[kGroups];
    __m128 j[kGroups];
    Accumulator acc[kGroups];
    for (int g = 0; g < kGroups; ++g) {
        const int k = k0 + g * kLanes;
        a[g] = _mm_loadu_ps(A + k);
        b[g] = _mm_loadu_ps(B + k);
        j[g] = _mm_add_ps(_mm_set1_ps(static_cast<float>(k - h)), Iota());
    }
    const __m128 one = _mm_set1_ps(1.0f);
    const float* p = values + (k0 - h);
    for (int t = 0; t <= 2 * h; ++t) {
        for (int g = 0; g < kGroups; ++g) {
            const __m128 v = _mm_loadu_ps(p + t + g * kLanes);
            const __m128 r = _mm_sub_ps(_mm_sub_ps(v, a[g]), _mm_mul_ps(j[g], b[g]));
            acc[g].Add(r);
            j[g] = _mm_add_ps(j[g], one);
        }
    }
    const __m128 n = _mm_set1_ps(static_cast<float>(2 * h + 1));
    for (int g = 0; g < kGroups; ++g) _mm_storeu_ps(S + k0 + g * kLanes, acc[g].RootMean(n));
}

// Up to kLanes windows from k0 to kEnd anywhere in the range: every lane
// sees each sample of the union of their windows in ascending order and adds
// only those of its own window (a masked residual adds +0.0, which leaves
// the sum unchanged).
void EdgeBlock(const float* values, int first, int last, int h, int k0, int kEnd, const float* A,
               const float* B, float* S) {
    const int count = std::min(kLanes, kEnd - k0 + 1);
    alignas(16) float a[kLanes] = {};
    alignas(16) float b[kLanes] = {};
    alignas(16) float lo[kLanes];
    alignas(16) float hi[kLanes];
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
    const __m128 av = _mm_load_ps(a);
    const __m128 bv = _mm_load_ps(b);
    const __m128 lov = _mm_load_ps(lo);
    const __m128 hiv = _mm_load_ps(hi);
    Accumulator acc;
    const int jEnd = std::min(last, k0 + count - 1 + h);
    for (int j = std::max(first, k0 - h); j <= jEnd; ++j) {
        const __m128 jf = _mm_set1_ps(static_cast<float>(j));
        const __m128 v = _mm_set1_ps(values[j]);
        const __m128 r = _mm_sub_ps(_mm_sub_ps(v, av), _mm_mul_ps(jf, bv));
        const __m128 inside = _mm_and_ps(_mm_cmple_ps(lov, jf), _mm_cmple_ps(jf, hiv));
        acc.Add(_mm_and_ps(r, inside));
    }
    const __m128 n = _mm_add_ps(_mm_sub_ps(hiv, lov), _mm_set1_ps(1.0f));
    alignas(16) float s[kLanes];
    _mm_store_ps(s, acc.RootMean(n));
    for (int l = 0; l < count; ++l) S[k0 + l] = s[l];
}

}  // namespace

int SolveWindowsSse2(const WindowSumArrays& sums, int first, int last, int h, float* A, float* B,
                     std::uint8_t* CalOk) {
    const __m128 firstF = _mm_set1_ps(static_cast<float>(first));
    const __m128 lastF = _mm_set1_ps(static_cast<float>(last));
    const __m128 hF = _mm_set1_ps(static_cast<float>(h));
    const __m128 one = _mm_set1_ps(1.0f);
    int voidNum = 0;
    int k = first;
    for (; k + kLanes - 1 <= last; k += kLanes) {
        const __m128 kf = _mm_add_ps(_mm_set1_ps(static_cast<float>(k)), Iota());
        const __m128 lo = _mm_max_ps(firstF, _mm_sub_ps(kf, hF));
        const __m128 hi = _mm_min_ps(lastF, _mm_add_ps(kf, hF));
        const __m128 n = _mm_add_ps(_mm_sub_ps(hi, lo), one);
        const __m128 SI = _mm_loadu_ps(sums.SI + k);
        const __m128 SY = _mm_loadu_ps(sums.SY + k);
        const __m128 SII = _mm_loadu_ps(sums.SII + k);
        const __m128 SIY = _mm_loadu_ps(sums.SIY + k);
        const __m128 D = _mm_sub_ps(_mm_mul_ps(n, SII), _mm_mul_ps(SI, SI));
        const __m128 num = _mm_sub_ps(_mm_mul_ps(n, SIY), _mm_mul_ps(SI, SY));
        // Quotients of floats rounded to double and then to float equal the
        // quotient rounded to float once (53 >= 2 * 24 + 2 bits), so the
        // single-precision division gives the same bytes at twice the width.
        const __m128 b = _mm_div_ps(num, D);
        const __m128 a = _mm_div_ps(_mm_sub_ps(SY, _mm_mul_ps(b, SI)), n);
        const __m128 ok = Solvable(D);
        _mm_storeu_ps(A + k, _mm_and_ps(a, ok));
        _mm_storeu_ps(B + k, _mm_and_ps(b, ok));
        const int bits = _mm_movemask_ps(ok);
        for (int l = 0; l < kLanes; ++l) {
            const int solved = (bits >> l) & 1;
            voidNum += 1 - solved;
            if (CalOk != nullptr) CalOk[k + l] = static_cast<std::uint8_t>(solved);
        }
    }
    return voidNum + SolveWindowsScalar(sums, first, last, h, k, last, A, B, CalOk);
}

void WindowResidualsSse2(const float* values, int first, int last, int h, const float* A,
                         const float* B, float* S) {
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
