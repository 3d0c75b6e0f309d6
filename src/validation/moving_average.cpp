#include "validation/validation.h"

namespace calfirst {

namespace {

float Mean(float sum, int n) {
    return static_cast<float>(static_cast<double>(sum) / static_cast<double>(n));
}

}  // namespace

// Centred moving average with the edge samples repeated beyond the range.
// The range must hold one whole window (last - first >= 2h).
void ComputeMovingAverage(const float* src, float* dst, int first, int last, int length) {
    const int len = length < 3 ? 3 : length;
    const int h = static_cast<int>(static_cast<double>(len) / 2.0);
    const int n = 2 * h + 1;
    const float fh = static_cast<float>(h);

    float sum = fh * src[first];
    for (int j = first; j <= first + h; ++j) sum = sum + src[j];
    dst[first] = Mean(sum, n);
    for (int i = first + 1; i <= first + h; ++i) {
        const float added = sum + src[i + h];
        sum = added - src[first];
        dst[i] = Mean(sum, n);
    }
    for (int i = first + h + 1; i <= last - h; ++i) {
        const float removed = sum - src[i - h - 1];
        sum = removed + src[i + h];
        dst[i] = Mean(sum, n);
    }

    // The right edge is summed afresh rather than carried on.
    float sumRight = fh * src[last];
    for (int j = last; j >= last - h; --j) sumRight = sumRight + src[j];
    dst[last] = Mean(sumRight, n);
    for (int i = last - 1; i >= last - h + 1; --i) {
        const float added = sumRight + src[i - h];
        sumRight = added - src[last];
        dst[i] = Mean(sumRight, n);
    }
}

}  // namespace calfirst
