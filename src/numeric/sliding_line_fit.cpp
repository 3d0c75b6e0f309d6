#include <algorithm>
#include <cstddef>
#include <memory>

#include "numeric/arithmetic.h"
#include "numeric/numeric.h"
#include "numeric/sliding_fit_kernels.h"

namespace calfirst {

namespace {

// Indices from here on are no longer exact in single precision, which the
// vector kernels step through by adding 1.0f.
constexpr int kExactIndexLimit = 1 << 24;

int HalfWidth(int window) { return static_cast<int>(static_cast<double>(window) / 2.0); }

// One line over the whole range, copied to every index; S, when given, gets
// the status.
int FitWholeRange(const float* values, int first, int last, float* A, float* B, float* S) {
    const int status = FitLine(values, first, last, kResidualNone, &A[first], &B[first], nullptr);
    for (int i = first + 1; i <= last; ++i) {
        A[i] = A[first];
        B[i] = B[first];
    }
    if (S != nullptr) {
        for (int i = first; i <= last; ++i) S[i] = static_cast<float>(status);
    }
    return -1;
}

// Scratch of fits in one allocation: for each fit the four sums and the
// products j * values[j], then further arrays, each last + 1 entries; every
// entry that is read is written first.
class FitScratch {
public:
    explicit FitScratch(int last, int fits = 1, int further = 0)
        : size_(static_cast<std::size_t>(last) + 1), fits_(fits),
          storage_(new float[(kPerFit * fits + further) * size_]) {}

    WindowSumArrays Sums(int fit = 0) const {
        float* p = storage_.get() + kPerFit * fit * size_;
        return WindowSumArrays{p, p + size_, p + 2 * size_, p + 3 * size_};
    }
    float* Products(int fit = 0) const { return storage_.get() + (kPerFit * fit + 4) * size_; }
    float* Further(int n) const { return storage_.get() + (kPerFit * fits_ + n) * size_; }

private:
    static constexpr std::size_t kPerFit = 5;
    std::size_t size_;
    std::size_t fits_;
    std::unique_ptr<float[]> storage_;
};

// Lines of every index into A and B, and residuals into S when S is given;
// returns the degenerate count.
int FitAllWindows(const KernelSet& set, const float* values, int first, int last, int h,
                  const FitScratch& scratch, float* A, float* B, std::uint8_t* CalOk, float* S) {
    const WindowSumArrays sums = scratch.Sums();
    if (!set.fit.directIndexSums || !IndexSumsAreExact(first, last, h)) {
        FillWindowSumsInOrder(values, first, last, h, sums);
    } else {
        FillWindowSums(values, first, last, h, scratch.Products(), sums);
    }
    const SlidingFitKernels& kernels = set.fit;
    const int voidNum = kernels.solve(sums, first, last, h, first, last, A, B, CalOk);
    if (S != nullptr) kernels.residuals(values, first, last, h, A, B, S);
    return voidNum;
}

// Number of indices of the first fit solved at a time while the second
// fit's sums follow.
constexpr int kTwiceBlock = 64;

void EvaluateOwnLines(const float* A, const float* B, int k0, int k1, float* dst) {
    for (int i = k0; i <= k1; ++i) dst[i] = OwnLineAt(A, B, i);
}

// Whether a fit of [first, last] with half-width h slides with the index
// sums formed directly, as the fits in one pass need.
bool SlidesFast(const KernelSet& set, int first, int last, int h) {
    return set.fit.directIndexSums && h >= 1 && last - h > first + h &&
           last < kExactIndexLimit && IndexSumsAreExact(first, last, h);
}

// The second fit runs on the first's curve while the first is still being
// solved, block by block a block behind it, so that the two chains of
// running sums overlap. Every sum, line and curve value is the one that
// fitting twice in turn gives.
void FitTwiceInOnePass(const KernelSet& set, const float* values, int first, int last, int h1,
                       int h2, float* dst) {
    const SlidingFitKernels& kernels = set.fit;
    const FitScratch scratch(last, 2, 2);
    float* A = scratch.Further(0);
    float* B = scratch.Further(1);

    const WindowSumArrays sums1 = scratch.Sums(0);
    WindowSumChain first1(values, first, last, h1, scratch.Products(0), sums1);
    first1.Products(first, last);
    first1.StartLeft();
    first1.FillRight();
    kernels.solve(sums1, first, last, h1, first, first + h1, A, B, nullptr);
    kernels.solve(sums1, first, last, h1, last - h1 + 1, last, A, B, nullptr);
    EvaluateOwnLines(A, B, first, first + h1, dst);
    EvaluateOwnLines(A, B, last - h1 + 1, last, dst);

    const WindowSumArrays sums2 = scratch.Sums(1);
    WindowSumChain second(dst, first, last, h2, scratch.Products(1), sums2);
    bool started = false;
    // The first curve is known on [first, known] and on the right edge; the
    // second fit reads no further than the block before the last solved, so
    // that it never waits for a solve.
    int known = first + h1;
    int settled = known;
    for (int m = first + h1 + 1; m <= last - h1; m += kTwiceBlock) {
        const int mEnd = std::min(m + kTwiceBlock - 1, last - h1);
        if (!started && first + 2 * h2 <= settled) {
            second.Products(first, known);
            second.StartLeft();
            started = true;
        }
        if (started) {
            WindowSumChain::AdvanceTogether(&first1, mEnd, &second,
                                            std::min(settled - h2, last - h2));
        } else {
            first1.AdvanceTo(mEnd);
        }
        kernels.solve(sums1, first, last, h1, m, mEnd, A, B, nullptr);
        EvaluateOwnLines(A, B, m, mEnd, dst);
        if (started) second.Products(m, mEnd);
        settled = known;
        known = mEnd;
    }
    if (started) {
        second.Products(last - h1 + 1, last);
    } else {
        second.Products(first, last);
        second.StartLeft();
    }
    second.AdvanceTo(last - h2);
    second.FillRight();
    kernels.solve(sums2, first, last, h2, first, last, A, B, nullptr);
    EvaluateOwnLines(A, B, first, last, dst);
}

}  // namespace

void FitSlidingLinesTwiceWith(const KernelSet& set, const float* values, int first, int last,
                              int window1, int window2, float* dst) {
    const int h1 = HalfWidth(window1);
    const int h2 = HalfWidth(window2);
    if (SlidesFast(set, first, last, h1) && SlidesFast(set, first, last, h2)) {
        FitTwiceInOnePass(set, values, first, last, h1, h2, dst);
        return;
    }
    const std::size_t size = static_cast<std::size_t>(last) + 1;
    const std::unique_ptr<float[]> lines(new float[2 * size]);
    float* A = lines.get();
    float* B = lines.get() + size;
    FitSlidingLinesNoResidualWith(set, values, first, last, window1, A, B);
    EvaluateOwnLines(A, B, first, last, dst);
    FitSlidingLinesNoResidualWith(set, dst, first, last, window2, A, B);
    EvaluateOwnLines(A, B, first, last, dst);
}

void FitSlidingLinesTwice(const float* values, int first, int last, int window1, int window2,
                          float* dst) {
    FitSlidingLinesTwiceWith(DefaultKernelSet(), values, first, last, window1, window2, dst);
}

int FitSlidingLinesWith(const KernelSet& set, const float* values, int first, int last,
                        int window, float* A, float* B, std::uint8_t* CalOk, float* S,
                        int* VoidNum) {
    *VoidNum = 0;
    const int h = HalfWidth(window);
    // A window below 2 has no half-width to slide with; it is refused like a
    // range too short for the sliding fit.
    if (h < 1 || last - h <= first + h) return FitWholeRange(values, first, last, A, B, S);
    const KernelSet& chosen = last >= kExactIndexLimit ? ScalarKernelSet() : set;

    const FitScratch scratch(last);
    *VoidNum = FitAllWindows(chosen, values, first, last, h, scratch, A, B, CalOk, S);
    if (*VoidNum > 0) {
        for (int k = first; k <= last; ++k) {
            if (CalOk[k] == 0) S[k] = 0.0f;
        }
    }
    return 1;
}

int FitSlidingLinesNoResidualWith(const KernelSet& set, const float* values, int first, int last,
                                  int window, float* A, float* B) {
    const int h = HalfWidth(window);
    if (h < 1 || last - h <= first + h) return FitWholeRange(values, first, last, A, B, nullptr);
    const KernelSet& chosen = last >= kExactIndexLimit ? ScalarKernelSet() : set;

    const FitScratch scratch(last);
    FitAllWindows(chosen, values, first, last, h, scratch, A, B, nullptr, nullptr);
    return 1;
}

int FitSlidingLines(const float* values, int first, int last, int window, float* A, float* B,
                    std::uint8_t* CalOk, float* S, int* VoidNum) {
    return FitSlidingLinesWith(DefaultKernelSet(), values, first, last, window, A, B, CalOk, S,
                               VoidNum);
}

int FitSlidingLinesNoResidual(const float* values, int first, int last, int window, float* A,
                              float* B) {
    return FitSlidingLinesNoResidualWith(DefaultKernelSet(), values, first, last, window, A, B);
}

}  // namespace calfirst
