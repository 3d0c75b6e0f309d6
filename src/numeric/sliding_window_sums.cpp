#include <cstdint>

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
        SII = SII + static_cast<float>(j * j);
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
    sums.SII[c] = sums.SII[c - 1] + static_cast<float>(in0 * in0);
    const float in0y = static_cast<float>(in0) * values[in0];
    sums.SIY[c] = sums.SIY[c - 1] + in0y;

    for (int k = first + h + 1; k <= last - h; ++k) {
        const int out = k - h - 1;
        const int in = k + h;
        const float si = sums.SI[k - 1] - static_cast<float>(out);
        sums.SI[k] = si + static_cast<float>(in);
        const float sy = sums.SY[k - 1] - values[out];
        sums.SY[k] = sy + values[in];
        const float sii = sums.SII[k - 1] - static_cast<float>(out * out);
        sums.SII[k] = sii + static_cast<float>(in * in);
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

WindowSumChain::WindowSumChain(const float* values, int first, int last, int h, float* jy,
                               const WindowSumArrays& sums)
    : values_(values), jy_(jy), last_(last), h_(h), next_(first + h + 1), sums_(sums),
      W_(static_cast<float>(2 * h + 1)), C_(static_cast<float>(2 * SumOfSquaresTo(h))) {
    std::int64_t si = 0;
    std::int64_t sii = 0;
    for (int j = first; j <= first + 2 * h; ++j) {
        jy[j] = static_cast<float>(j) * values[j];
        sy_ = sy_ + values[j];
        siy_ = siy_ + jy[j];
        si += j;
        sii += static_cast<std::int64_t>(j) * j;
        if (j < first + h) continue;
        sums.SI[j - h] = static_cast<float>(si);
        sums.SY[j - h] = sy_;
        sums.SII[j - h] = static_cast<float>(sii);
        sums.SIY[j - h] = siy_;
    }
}

void WindowSumChain::AdvanceTo(int k1) {
    // Locals, not the arrays, carry the chain: stores to the arrays might
    // alias the samples, and reloading them would lengthen it.
    float sy = sy_;
    float siy = siy_;
    const float hf = static_cast<float>(h_);
    for (int k = next_; k <= k1; ++k) {
        const int out = k - h_ - 1;
        const int in = k + h_;
        // A centred window sums to W * k and W * k * k + 2 * (1 + 4 + ... + h * h);
        // every term is an integer below 2^24, so float arithmetic is exact.
        const float kf = static_cast<float>(k);
        sums_.SI[k] = W_ * kf;
        sums_.SII[k] = W_ * (kf * kf) + C_;
        jy_[in] = (kf + hf) * values_[in];
        sy = sy - values_[out];
        sy = sy + values_[in];
        siy = siy - jy_[out];
        siy = siy + jy_[in];
        sums_.SY[k] = sy;
        sums_.SIY[k] = siy;
    }
    if (k1 >= next_) next_ = k1 + 1;
    sy_ = sy;
    siy_ = siy;
}

void WindowSumChain::FillRightEdge() {
    float sy = 0.0f;
    float siy = 0.0f;
    std::int64_t si = 0;
    std::int64_t sii = 0;
    for (int j = last_; j >= last_ - 2 * h_ + 1; --j) {
        sy = sy + values_[j];
        siy = siy + jy_[j];
        si += j;
        sii += static_cast<std::int64_t>(j) * j;
        if (j > last_ - h_) continue;
        sums_.SI[j + h_] = static_cast<float>(si);
        sums_.SY[j + h_] = sy;
        sums_.SII[j + h_] = static_cast<float>(sii);
        sums_.SIY[j + h_] = siy;
    }
}

}  // namespace calfirst
