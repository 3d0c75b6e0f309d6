#include <cstdint>

#include "numeric/numeric.h"
#include "numeric/sliding_fit_kernels.h"

namespace calfirst {

namespace {

// Below this every integer is exact in single precision.
constexpr std::int64_t kExactIntegerLimit = std::int64_t{1} << 24;

// Running sums of one window; every step rounds to float.
struct RunningSums {
    float SI = 0.0f;
    float SY = 0.0f;
    float SII = 0.0f;
    float SIY = 0.0f;

    void Add(const float* values, int j) {
        SI = SI + static_cast<float>(j);
        SY = SY + values[j];
        SII = SII + IndexSquare(j);
        const float jy = static_cast<float>(j) * values[j];
        SIY = SIY + jy;
    }

    void Store(int k, const WindowSumArrays& sums) const {
        sums.SI[k] = SI;
        sums.SY[k] = SY;
        sums.SII[k] = SII;
        sums.SIY[k] = SIY;
    }
};

std::int64_t SumOfSquaresTo(std::int64_t m) { return m * (m + 1) * (2 * m + 1) / 6; }

std::int64_t WindowSquareSum(std::int64_t lo, std::int64_t hi) {
    return SumOfSquaresTo(hi) - SumOfSquaresTo(lo - 1);
}

}  // namespace

// The sums of j and j*j over a window are formed from integers; while every
// partial sum stays below 2^24 each float step of the running sums is exact,
// so the exact integer is what the running sums give. The largest partial
// sum is bounded by the sum of squares of the last full window.
bool IndexSumsAreExact(int first, int last, int h) {
    if (first < 0) return false;
    return WindowSquareSum(last - 2 * h, last) < kExactIntegerLimit;
}

void FillWindowSumsInOrder(const float* values, int first, int last, int h,
                           const WindowSumArrays& sums) {
    RunningSums left;
    for (int j = first; j <= first + h - 1; ++j) left.Add(values, j);
    for (int j = first + h; j <= first + 2 * h - 1; ++j) {
        left.Add(values, j);
        left.Store(j - h, sums);
    }

    const int c = first + h;
    const int in0 = first + 2 * h;
    sums.SI[c] = sums.SI[c - 1] + static_cast<float>(in0);
    sums.SY[c] = sums.SY[c - 1] + values[in0];
    sums.SII[c] = sums.SII[c - 1] + IndexSquare(in0);
    const float in0y = static_cast<float>(in0) * values[in0];
    sums.SIY[c] = sums.SIY[c - 1] + in0y;

    for (int k = first + h + 1; k <= last - h; ++k) {
        const int out = k - h - 1;
        const int in = k + h;
        const float si = sums.SI[k - 1] - static_cast<float>(out);
        sums.SI[k] = si + static_cast<float>(in);
        const float sy = sums.SY[k - 1] - values[out];
        sums.SY[k] = sy + values[in];
        const float sii = sums.SII[k - 1] - IndexSquare(out);
        sums.SII[k] = sii + IndexSquare(in);
        const float outY = static_cast<float>(out) * values[out];
        const float inY = static_cast<float>(in) * values[in];
        const float siy = sums.SIY[k - 1] - outY;
        sums.SIY[k] = siy + inY;
    }

    RunningSums right;
    for (int j = last; j >= last - h + 1; --j) right.Add(values, j);
    for (int j = last - h; j >= last - 2 * h + 1; --j) {
        right.Add(values, j);
        right.Store(j + h, sums);
    }
}

void FillWindowSums(const float* values, int first, int last, int h, float* jy,
                    const WindowSumArrays& sums) {
    float sy = 0.0f;
    float siy = 0.0f;
    std::int64_t si = 0;
    std::int64_t sii = 0;
    for (int j = first; j <= first + 2 * h; ++j) {
        jy[j] = static_cast<float>(j) * values[j];
        sy = sy + values[j];
        siy = siy + jy[j];
        si += j;
        sii += static_cast<std::int64_t>(j) * j;
        if (j < first + h) continue;
        sums.SI[j - h] = static_cast<float>(static_cast<std::int32_t>(si));
        sums.SY[j - h] = sy;
        sums.SII[j - h] = static_cast<float>(static_cast<std::int32_t>(sii));
        sums.SIY[j - h] = siy;
    }

    // A centred window sums to W * k and W * k * k + 2 * (1 + 4 + ... + h * h);
    // every term is an integer below 2^24, so float arithmetic is exact.
    const float W = static_cast<float>(2 * h + 1);
    const float C = static_cast<float>(static_cast<std::int32_t>(2 * SumOfSquaresTo(h)));
    const float hf = static_cast<float>(h);
    for (int k = first + h + 1; k <= last - h; ++k) {
        const int out = k - h - 1;
        const int in = k + h;
        const float kf = static_cast<float>(k);
        sums.SI[k] = W * kf;
        sums.SII[k] = W * (kf * kf) + C;
        jy[in] = (kf + hf) * values[in];
        // Locals, not the arrays, carry the chains: stores to the arrays
        // might alias the samples, and reloading them would lengthen them.
        sy = sy - values[out];
        sy = sy + values[in];
        siy = siy - jy[out];
        siy = siy + jy[in];
        sums.SY[k] = sy;
        sums.SIY[k] = siy;
    }

    sy = 0.0f;
    siy = 0.0f;
    si = 0;
    sii = 0;
    for (int j = last; j >= last - 2 * h + 1; --j) {
        sy = sy + values[j];
        siy = siy + jy[j];
        si += j;
        sii += static_cast<std::int64_t>(j) * j;
        if (j > last - h) continue;
        sums.SI[j + h] = static_cast<float>(static_cast<std::int32_t>(si));
        sums.SY[j + h] = sy;
        sums.SII[j + h] = static_cast<float>(static_cast<std::int32_t>(sii));
        sums.SIY[j + h] = siy;
    }
}

}  // namespace calfirst
