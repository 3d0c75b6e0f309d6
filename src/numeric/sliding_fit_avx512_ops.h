// The lane-wise operations of AVX-512 for the sliding-fit body and the
// lane kernels: sixteen floats or eight doubles per register, lane flags in
// mask registers, Groups registers of centred windows in flight and the
// residual accumulator SumOf<Isa>. Each AVX-512 kernel file includes this
// inside its own target region, after it has defined
// CALFIRST_KERNEL_NAMESPACE.
#ifndef CALFIRST_KERNEL_NAMESPACE
#error "CALFIRST_KERNEL_NAMESPACE names the instruction set's namespace"
#endif

namespace calfirst {
namespace CALFIRST_KERNEL_NAMESPACE {

template <int Groups, template <class> class SumOf>
struct Avx512Isa {
    using Vec = __m512;
    using Dbl = __m512d;
    using Mask = __mmask16;
    using Int = __m512i;
    static constexpr int kLanes = 16;
    static constexpr int kGroups = Groups;
    static constexpr int kEdgeGroups = 4;
    using Sum = SumOf<Avx512Isa>;

    static Vec Load(const float* p) { return _mm512_loadu_ps(p); }
    static void Store(float* p, Vec x) { _mm512_storeu_ps(p, x); }
    static Vec Set(float x) { return _mm512_set1_ps(x); }
    static Vec Iota() {
        return _mm512_setr_ps(0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f, 9.0f, 10.0f,
                              11.0f, 12.0f, 13.0f, 14.0f, 15.0f);
    }
    static Vec Add(Vec x, Vec y) { return _mm512_add_ps(x, y); }
    static Vec Sub(Vec x, Vec y) { return _mm512_sub_ps(x, y); }
    static Vec Mul(Vec x, Vec y) { return _mm512_mul_ps(x, y); }
    static Vec Div(Vec x, Vec y) { return _mm512_div_ps(x, y); }
    static Vec Max(Vec x, Vec y) { return _mm512_max_ps(x, y); }
    static Vec Min(Vec x, Vec y) { return _mm512_min_ps(x, y); }
    static Vec Abs(Vec x) { return _mm512_abs_ps(x); }
    static Mask LessEqual(Vec x, Vec y) { return _mm512_cmp_ps_mask(x, y, _CMP_LE_OQ); }
    static Mask Greater(Vec x, Vec y) { return _mm512_cmp_ps_mask(x, y, _CMP_GT_OQ); }
    static Mask Both(Mask x, Mask y) { return static_cast<Mask>(x & y); }
    static Mask Either(Mask x, Mask y) { return static_cast<Mask>(x | y); }
    static Vec Keep(Vec x, Mask m) { return _mm512_maskz_mov_ps(m, x); }
    static int Bits(Mask m) { return m; }

    static Dbl ZeroD() { return _mm512_setzero_pd(); }
    static Dbl Low(Vec x) { return _mm512_cvtps_pd(_mm512_castps512_ps256(x)); }
    static Dbl High(Vec x) {
        return _mm512_cvtps_pd(_mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(x), 1)));
    }
    static Vec Narrow(Dbl lo, Dbl hi) {
        const __m512d low = _mm512_castpd256_pd512(_mm256_castps_pd(_mm512_cvtpd_ps(lo)));
        return _mm512_castpd_ps(
            _mm512_insertf64x4(low, _mm256_castps_pd(_mm512_cvtpd_ps(hi)), 1));
    }
    static Dbl RoundD(Dbl x) { return _mm512_cvtps_pd(_mm512_cvtpd_ps(x)); }
    static Dbl AddD(Dbl x, Dbl y) { return _mm512_add_pd(x, y); }
    static Dbl MulD(Dbl x, Dbl y) { return _mm512_mul_pd(x, y); }
    static Dbl DivD(Dbl x, Dbl y) { return _mm512_div_pd(x, y); }
    static Dbl SqrtD(Dbl x) { return _mm512_sqrt_pd(x); }

    static Vec MulAdd(Vec x, Vec y, Vec z) { return _mm512_fmadd_ps(x, y, z); }
    static Int ZeroInt() { return _mm512_setzero_si512(); }
    static Int RiseFrom(Vec from, Vec to) {
        const Int bits = _mm512_castps_si512(from);
        return _mm512_maskz_sub_epi32(_mm512_test_epi32_mask(bits, bits),
                                      _mm512_castps_si512(to), bits);
    }
    static Int MaxRise(Int x, Int y) { return _mm512_max_epu32(x, y); }
    static Mask RiseAbove(Int x, int limit) {
        return _mm512_cmpgt_epu32_mask(x, _mm512_set1_epi32(limit));
    }
    static Mask IsNaN(Vec x) { return _mm512_cmp_ps_mask(x, x, _CMP_UNORD_Q); }

    // For the lane kernels.
    static Vec Select(Mask m, Vec x, Vec y) { return _mm512_mask_blend_ps(m, y, x); }
    static Mask Differ(Mask x, Mask y) { return static_cast<Mask>(x ^ y); }
    static Dbl SetD(double x) { return _mm512_set1_pd(x); }
    static Dbl SubD(Dbl x, Dbl y) { return _mm512_sub_pd(x, y); }
    // r[i][j] becomes r[j][i].
    static void Transpose(Vec* r) {
        Vec t[16];
        for (int i = 0; i < 8; ++i) {
            t[2 * i] = _mm512_unpacklo_ps(r[2 * i], r[2 * i + 1]);
            t[2 * i + 1] = _mm512_unpackhi_ps(r[2 * i], r[2 * i + 1]);
        }
        for (int i = 0; i < 4; ++i) {
            const __m512d a = _mm512_castps_pd(t[4 * i]);
            const __m512d b = _mm512_castps_pd(t[4 * i + 1]);
            const __m512d c = _mm512_castps_pd(t[4 * i + 2]);
            const __m512d d = _mm512_castps_pd(t[4 * i + 3]);
            r[4 * i] = _mm512_castpd_ps(_mm512_unpacklo_pd(a, c));
            r[4 * i + 1] = _mm512_castpd_ps(_mm512_unpackhi_pd(a, c));
            r[4 * i + 2] = _mm512_castpd_ps(_mm512_unpacklo_pd(b, d));
            r[4 * i + 3] = _mm512_castpd_ps(_mm512_unpackhi_pd(b, d));
        }
        for (int i = 0; i < 4; ++i) {
            t[i] = _mm512_shuffle_f32x4(r[i], r[4 + i], 0x88);
            t[4 + i] = _mm512_shuffle_f32x4(r[i], r[4 + i], 0xdd);
            t[8 + i] = _mm512_shuffle_f32x4(r[8 + i], r[12 + i], 0x88);
            t[12 + i] = _mm512_shuffle_f32x4(r[8 + i], r[12 + i], 0xdd);
        }
        for (int i = 0; i < 4; ++i) {
            r[i] = _mm512_shuffle_f32x4(t[i], t[8 + i], 0x88);
            r[8 + i] = _mm512_shuffle_f32x4(t[i], t[8 + i], 0xdd);
            r[4 + i] = _mm512_shuffle_f32x4(t[4 + i], t[12 + i], 0x88);
            r[12 + i] = _mm512_shuffle_f32x4(t[4 + i], t[12 + i], 0xdd);
        }
    }
};

}  // namespace CALFIRST_KERNEL_NAMESPACE
}  // namespace calfirst
