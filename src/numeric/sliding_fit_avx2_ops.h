// The lane-wise operations of AVX2 for the sliding-fit body: eight floats
// or four doubles per register, Groups registers of centred windows in
// flight and the residual accumulator SumOf<Isa>. Each AVX2 kernel file
// includes this inside its own target region, after it has defined
// CALFIRST_KERNEL_NAMESPACE.
#ifndef CALFIRST_KERNEL_NAMESPACE
#error "CALFIRST_KERNEL_NAMESPACE names the instruction set's namespace"
#endif

namespace calfirst {
namespace CALFIRST_KERNEL_NAMESPACE {

template <int Groups, template <class> class SumOf>
struct Avx2Isa {
    using Vec = __m256;
    using Dbl = __m256d;
    using Mask = __m256;
    static constexpr int kLanes = 8;
    static constexpr int kGroups = Groups;
    static constexpr int kEdgeGroups = 4;
    using Sum = SumOf<Avx2Isa>;

    static Vec Load(const float* p) { return _mm256_loadu_ps(p); }
    static void Store(float* p, Vec x) { _mm256_storeu_ps(p, x); }
    static Vec Set(float x) { return _mm256_set1_ps(x); }
    static Vec Iota() { return _mm256_setr_ps(0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f); }
    static Vec Add(Vec x, Vec y) { return _mm256_add_ps(x, y); }
    static Vec Sub(Vec x, Vec y) { return _mm256_sub_ps(x, y); }
    static Vec Mul(Vec x, Vec y) { return _mm256_mul_ps(x, y); }
    static Vec Div(Vec x, Vec y) { return _mm256_div_ps(x, y); }
    static Vec Max(Vec x, Vec y) { return _mm256_max_ps(x, y); }
    static Vec Min(Vec x, Vec y) { return _mm256_min_ps(x, y); }
    static Mask Both(Mask x, Mask y) { return _mm256_and_ps(x, y); }
    static Vec Keep(Vec x, Mask m) { return _mm256_and_ps(x, m); }
    static Vec Abs(Vec x) {
        return _mm256_and_ps(x, _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff)));
    }
    static Mask LessEqual(Vec x, Vec y) { return _mm256_cmp_ps(x, y, _CMP_LE_OQ); }
    static Mask Greater(Vec x, Vec y) { return _mm256_cmp_ps(x, y, _CMP_GT_OQ); }
    static int Bits(Mask m) { return _mm256_movemask_ps(m); }

    static Dbl ZeroD() { return _mm256_setzero_pd(); }
    static Dbl Low(Vec x) { return _mm256_cvtps_pd(_mm256_castps256_ps128(x)); }
    static Dbl High(Vec x) { return _mm256_cvtps_pd(_mm256_extractf128_ps(x, 1)); }
    static Vec Narrow(Dbl lo, Dbl hi) {
        return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm256_cvtpd_ps(lo)),
                                    _mm256_cvtpd_ps(hi), 1);
    }
    static Dbl RoundD(Dbl x) { return _mm256_cvtps_pd(_mm256_cvtpd_ps(x)); }
    static Dbl AddD(Dbl x, Dbl y) { return _mm256_add_pd(x, y); }
    static Dbl MulD(Dbl x, Dbl y) { return _mm256_mul_pd(x, y); }
    static Dbl DivD(Dbl x, Dbl y) { return _mm256_div_pd(x, y); }
    static Dbl SqrtD(Dbl x) { return _mm256_sqrt_pd(x); }

    // For FusedSum, in a region that has FMA.
    using Int = __m256i;
    static Vec MulAdd(Vec x, Vec y, Vec z) { return _mm256_fmadd_ps(x, y, z); }
    static Int ZeroInt() { return _mm256_setzero_si256(); }
    static Int RiseFrom(Vec from, Vec to) {
        const Int bits = _mm256_castps_si256(from);
        // sign_epi32 zeroes the rise where from is +0.
        return _mm256_sign_epi32(_mm256_sub_epi32(_mm256_castps_si256(to), bits), bits);
    }
    static Int MaxRise(Int x, Int y) { return _mm256_max_epu32(x, y); }
    static Mask RiseAbove(Int x, int limit) {
        const Int l = _mm256_set1_epi32(limit);
        const Int within = _mm256_cmpeq_epi32(_mm256_max_epu32(x, l), l);
        return _mm256_castsi256_ps(_mm256_xor_si256(within, _mm256_set1_epi32(-1)));
    }
    static Mask IsNaN(Vec x) { return _mm256_cmp_ps(x, x, _CMP_UNORD_Q); }
    static Mask Either(Mask x, Mask y) { return _mm256_or_ps(x, y); }

    // For the lane kernels.
    static Vec Select(Mask m, Vec x, Vec y) { return _mm256_blendv_ps(y, x, m); }
    static Mask Differ(Mask x, Mask y) { return _mm256_xor_ps(x, y); }
    static Dbl SetD(double x) { return _mm256_set1_pd(x); }
    static Dbl SubD(Dbl x, Dbl y) { return _mm256_sub_pd(x, y); }
    // r[i][j] becomes r[j][i].
    static void Transpose(Vec* r) {
        Vec t[8];
        for (int i = 0; i < 4; ++i) {
            t[2 * i] = _mm256_unpacklo_ps(r[2 * i], r[2 * i + 1]);
            t[2 * i + 1] = _mm256_unpackhi_ps(r[2 * i], r[2 * i + 1]);
        }
        for (int i = 0; i < 2; ++i) {
            r[4 * i] = _mm256_shuffle_ps(t[4 * i], t[4 * i + 2], 0x44);
            r[4 * i + 1] = _mm256_shuffle_ps(t[4 * i], t[4 * i + 2], 0xee);
            r[4 * i + 2] = _mm256_shuffle_ps(t[4 * i + 1], t[4 * i + 3], 0x44);
            r[4 * i + 3] = _mm256_shuffle_ps(t[4 * i + 1], t[4 * i + 3], 0xee);
        }
        for (int i = 0; i < 4; ++i) {
            t[i] = _mm256_permute2f128_ps(r[i], r[4 + i], 0x20);
            t[4 + i] = _mm256_permute2f128_ps(r[i], r[4 + i], 0x31);
        }
        for (int i = 0; i < 8; ++i) r[i] = t[i];
    }
};

}  // namespace CALFIRST_KERNEL_NAMESPACE
}  // namespace calfirst
