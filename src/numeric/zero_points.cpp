#include <cmath>
#include <cstdint>
#include <cstring>

#include "numeric/arithmetic.h"
#include "numeric/numeric.h"

namespace calfirst {

namespace {

// Distance of z from the not-found marker: the sum in float, its magnitude
// in double.
double DistanceFromNoIndex(float z) {
    const float shifted = z - static_cast<float>(kNoIndex);
    return std::fabs(static_cast<double>(shifted));
}

}  // namespace

bool IsZeroPointMissing(float z) { return DistanceFromNoIndex(z) < 0.001; }

bool IsZeroPointPresent(float z) { return DistanceFromNoIndex(z) > 0.001; }

namespace {

std::int32_t BitsOf(float v) {
    std::int32_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

float FloatOf(std::int32_t bits) {
    float v = 0.0f;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// NP holds the index of each crossing, as int, until its position is formed.
void KeepIndex(float* NP, int k, int i) { std::memcpy(&NP[k], &i, sizeof i); }

int KeptIndex(const float* NP, int k) {
    int i = 0;
    std::memcpy(&i, &NP[k], sizeof i);
    return i;
}

// a where the condition holds, else b, by masks: compilers turn a
// conditional expression of data-dependent conditions back into branches.
std::int32_t Select(bool condition, std::int32_t a, std::int32_t b) {
    const std::int32_t mask = -static_cast<std::int32_t>(condition);
    return (a & mask) | (b & ~mask);
}

bool HoldsNaN(const float* values, int first, int last) {
    bool nan = false;
    for (int i = first; i <= last; ++i) nan = nan | (values[i] != values[i]);
    return nan;
}

// The half-waves of a range that may hold NaN, where only float
// comparisons give the order.
int SplitWithNaN(const float* values, int first, int last, int* AllAbsMaxI_NP, float* best,
                 float* NP, float* NP_AbsMax, int* NP_AbsMaxI) {
    bool positive = values[first] > 0.0f;
    float peakMag = Magnitude(values[first]);
    int peakIndex = first;
    *best = peakMag;
    int bestWave = 0;
    int count = 0;
    for (int i = first + 1; i <= last; ++i) {
        const float c = values[i];
        const bool cPositive = c > 0.0f;
        if (cPositive != positive) {
            KeepIndex(NP, count, i);
            NP_AbsMax[count] = peakMag;
            NP_AbsMaxI[count] = peakIndex;
            if (peakMag > *best) {
                *best = peakMag;
                bestWave = count;
            }
            ++count;
            positive = cPositive;
            peakMag = Magnitude(c);
            peakIndex = i;
        } else {
            const float mag = Magnitude(c);
            if (mag > peakMag) {
                peakMag = mag;
                peakIndex = i;
            }
        }
    }
    if (peakMag > *best) {
        *best = peakMag;
        bestWave = count;
    }
    *AllAbsMaxI_NP = bestWave;
    return count;
}

// The same without NaN. A sign change comes every few samples of a noisy
// frame, at no place a predictor could learn, so every sample takes the
// same path: the entries of the open half-wave are written at every sample
// and kept when it closes, and selections stand for the branches. They
// select integers: the bit patterns of floats that are not NaN order as the
// floats do when the sign bit is clear (magnitudes), and are positive
// exactly where the float is.
int SplitWithoutNaN(const float* values, int first, int last, int* AllAbsMaxI_NP, float* best,
                    float* NP, float* NP_AbsMax, int* NP_AbsMaxI) {
    constexpr std::int32_t kNoSign = 0x7fffffff;
    const std::int32_t firstBits = BitsOf(values[first]);
    bool positive = firstBits > 0;
    std::int32_t peakMag = firstBits & kNoSign;
    int peakIndex = first;
    std::int32_t bestMag = peakMag;
    int bestWave = 0;
    int count = 0;
    for (int i = first + 1; i <= last; ++i) {
        const std::int32_t c = BitsOf(values[i]);
        const bool cPositive = c > 0;
        const bool crossing = cPositive != positive;
        const std::int32_t mag = c & kNoSign;
        KeepIndex(NP, count, i);
        NP_AbsMax[count] = FloatOf(peakMag);
        NP_AbsMaxI[count] = peakIndex;
        const bool better = crossing & (peakMag > bestMag);
        bestMag = Select(better, peakMag, bestMag);
        bestWave = Select(better, count, bestWave);
        count += static_cast<int>(crossing);
        positive = cPositive;
        const bool restart = crossing | (mag > peakMag);
        peakMag = Select(restart, mag, peakMag);
        peakIndex = Select(restart, i, peakIndex);
    }
    // The last half-wave has no closing zero point but still competes.
    if (peakMag > bestMag) {
        bestMag = peakMag;
        bestWave = count;
    }
    *best = FloatOf(bestMag);
    *AllAbsMaxI_NP = bestWave;
    return count;
}

}  // namespace

float FindZeroPoints(const float* values, int first, int last, int* NP_Num, int* AllAbsMaxI_NP,
                     float* NP, float* NP_AbsMax, int* NP_AbsMaxI) {
    // Zero itself belongs to the non-positive class.
    float best = 0.0f;
    const int count =
        HoldsNaN(values, first, last)
            ? SplitWithNaN(values, first, last, AllAbsMaxI_NP, &best, NP, NP_AbsMax,
                           NP_AbsMaxI)
            : SplitWithoutNaN(values, first, last, AllAbsMaxI_NP, &best, NP, NP_AbsMax,
                              NP_AbsMaxI);
    // The crossings' positions, by linear interpolation between the two
    // samples: the difference in float, the quotient in double.
    for (int k = 0; k < count; ++k) {
        const int i = KeptIndex(NP, k);
        const float c = values[i];
        const float diff = c - values[i - 1];
        const double crossing =
            static_cast<double>(i) - static_cast<double>(c) / static_cast<double>(diff);
        NP[k] = static_cast<float>(crossing);
    }
    *NP_Num = count;
    return best;
}

}  // namespace calfirst
