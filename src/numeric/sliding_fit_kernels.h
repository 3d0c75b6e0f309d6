// Kernels of the sliding line fit for each instruction set. Every vector
// lane is one window and gives the bytes of the scalar sequence of
// roundings, so all sets give the same bytes; the scalar set is the plain
// loop they match.
#ifndef CALFIRST_SLIDING_FIT_KERNELS_H
#define CALFIRST_SLIDING_FIT_KERNELS_H

#include <cstdint>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define CALFIRST_HAVE_SSE2 1
#endif
// GCC does not align the stack for spilled 32-byte registers on Windows
// (its bug 54412), so AVX2 code is built there only when the build has the
// assembler write every aligned vector move as an unaligned one.
#if defined(CALFIRST_HAVE_SSE2) && defined(__GNUC__) && \
    (!defined(_WIN32) || defined(CALFIRST_UNALIGNED_VECTOR_MOVES))
#define CALFIRST_HAVE_AVX2 1
#define CALFIRST_HAVE_AVX512 1
#endif

// Advanced SIMD with double-precision lanes is part of every AArch64
// processor.
#if defined(__aarch64__) && defined(__ARM_NEON)
#define CALFIRST_HAVE_NEON 1
#endif

namespace calfirst {

struct KernelSet;

// The per-index window sums of the sliding fit, indexed by absolute index.
struct WindowSumArrays {
    float* SI;
    float* SY;
    float* SII;
    float* SIY;
};

// Fills the sums of every index of [first, last] for half-width h, each sum
// running in the order of its definition.
void FillWindowSumsInOrder(const float* values, int first, int last, int h,
                           const WindowSumArrays& sums);

// Whether the sums of j and j * j of every window are integers that the
// running sums form exactly (every partial sum below 2^24), so that they can
// be formed directly.
bool IndexSumsAreExact(int first, int last, int h);

// The same sums as FillWindowSumsInOrder where IndexSumsAreExact holds, the
// index sums formed directly and the products j * values[j] once, into jy
// (last + 1 entries).
void FillWindowSums(const float* values, int first, int last, int h, float* jy,
                    const WindowSumArrays& sums);

// The sums of FillWindowSums in parts, so that the running sums of two fits
// can advance in one loop. Products(j0, j1) forms j * values[j] over
// [j0, j1]; each part below reads the products of the samples it reads.
// StartLeft fills the left edge and the first centred index and reads
// values[first .. first + 2h]; AdvanceTo(k) fills the centred indices up to
// k and reads values up to k + h; FillRight fills the right edge and reads
// values[last - 2h + 1 .. last].
class WindowSumChain {
public:
    WindowSumChain(const float* values, int first, int last, int h, float* jy,
                   const WindowSumArrays& sums);
    void Products(int j0, int j1);
    void StartLeft();
    void AdvanceTo(int k1);
    void FillRight();
    // a.AdvanceTo(aTo) and b.AdvanceTo(bTo), a step of each in turn.
    static void AdvanceTogether(WindowSumChain* a, int aTo, WindowSumChain* b, int bTo);

private:

    const float* values_;
    int first_;
    int last_;
    int h_;
    float* jy_;
    WindowSumArrays sums_;
    float sy_ = 0.0f;
    float siy_ = 0.0f;
    int next_ = 0;
};

// Solves the window systems of indices [k0, k1] for a fit of [first, last]
// with half-width h: A, B and, when CalOk is not null, the flags. Returns the
// number of degenerate windows.
int SolveWindowsScalar(const WindowSumArrays& sums, int first, int last, int h, int k0, int k1,
                       float* A, float* B, std::uint8_t* CalOk);
// Root-mean-square residual of each index's line over its window, for every
// index of [first, last]; the flags are not looked at.
void WindowResidualsScalar(const float* values, int first, int last, int h, const float* A,
                           const float* B, float* S);
// The residual of the line A + B * j over [lo, hi] alone, as above.
float WindowResidualScalar(const float* values, int lo, int hi, float A, float B);

// The largest float not above 1e-10: a float exceeds it exactly when, widened
// to double, it exceeds 1e-10, the limit below which a window is degenerate.
constexpr float kSolvableLimit = 0x1.b7cdfcp-34f;

// The two kernels of one set, with the scalar kernels' arguments: the solve
// of the indices [k0, k1], the residuals of the whole range. The scalar set
// forms every sum in the order of its definition; the others form the
// index sums directly where they are exact (IndexSumsAreExact).
struct SlidingFitKernels {
    int (*solve)(const WindowSumArrays& sums, int first, int last, int h, int k0, int k1,
                 float* A, float* B, std::uint8_t* CalOk);
    void (*residuals)(const float* values, int first, int last, int h, const float* A,
                      const float* B, float* S);
    bool directIndexSums;
};

#if defined(CALFIRST_HAVE_SSE2)
int SolveWindowsSse2(const WindowSumArrays& sums, int first, int last, int h, int k0, int k1,
                     float* A, float* B, std::uint8_t* CalOk);
void WindowResidualsSse2(const float* values, int first, int last, int h, const float* A,
                         const float* B, float* S);
#endif
#if defined(CALFIRST_HAVE_AVX2)
int SolveWindowsAvx2(const WindowSumArrays& sums, int first, int last, int h, int k0, int k1,
                     float* A, float* B, std::uint8_t* CalOk);
void WindowResidualsAvx2(const float* values, int first, int last, int h, const float* A,
                         const float* B, float* S);
void WindowResidualsAvx2Fma(const float* values, int first, int last, int h, const float* A,
                            const float* B, float* S);
#endif
#if defined(CALFIRST_HAVE_AVX512)
int SolveWindowsAvx512(const WindowSumArrays& sums, int first, int last, int h, int k0, int k1,
                       float* A, float* B, std::uint8_t* CalOk);
void WindowResidualsAvx512(const float* values, int first, int last, int h, const float* A,
                           const float* B, float* S);
#endif

#if defined(CALFIRST_HAVE_NEON)
int SolveWindowsNeon(const WindowSumArrays& sums, int first, int last, int h, int k0, int k1,
                     float* A, float* B, std::uint8_t* CalOk);
void WindowResidualsNeon(const float* values, int first, int last, int h, const float* A,
                         const float* B, float* S);
#endif

// FitSlidingLines, its variant without residuals and the two fits in turn
// on a chosen set (kernel_set.h).
int FitSlidingLinesWith(const KernelSet& set, const float* values, int first, int last,
                        int window, float* A, float* B, std::uint8_t* CalOk, float* S,
                        int* VoidNum);
int FitSlidingLinesNoResidualWith(const KernelSet& set, const float* values, int first, int last,
                                  int window, float* A, float* B);
void FitSlidingLinesTwiceWith(const KernelSet& set, const float* values, int first, int last,
                              int window1, int window2, float* dst);

}  // namespace calfirst

#endif
