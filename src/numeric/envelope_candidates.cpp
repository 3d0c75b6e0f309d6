#include <algorithm>

#include "numeric/arithmetic.h"
#include "numeric/extreme_scan.h"
#include "numeric/numeric.h"

namespace calfirst {

namespace {

// +1 looks for maxima, -1 for minima.
constexpr int kPeak = 1;
constexpr int kTrough = -1;

bool Exceeds(float a, float b, int kind) { return kind == kPeak ? a > b : a < b; }

// Earliest extreme of [lo, hi]: later samples win only when strictly beyond.
void WindowExtreme(const ScanKernels& scans, const float* p, int lo, int hi, int kind,
                   float* value, int* index) {
    *index = kind == kPeak ? scans.max(p, lo, hi) : scans.min(p, lo, hi);
    *value = p[*index];
}

// The list holds at most one candidate a window, and one entry more is
// written than it holds: the capacity of last - first + 1 entries is enough
// while there are fewer windows than samples.
void ScanWindows(const ScanKernels& scans, const float* p, int first, const EnvelopeWindows& w,
                 int kind, float* values, int* indices, int* count) {
    float firstValue = 0.0f;
    int firstIndex = 0;
    WindowExtreme(scans, p, first, first + 2 * w.hw, kind, &firstValue, &firstIndex);
    LaterExtremes list(values, indices, firstValue, firstIndex);
    for (int c = w.firstCentre; c <= w.lastCentre; c += w.step) {
        float value = 0.0f;
        int index = 0;
        WindowExtreme(scans, p, c - w.hw, c + w.hw, kind, &value, &index);
        list.Offer(value, index);
    }
    *count = list.Count();
}

int PairSide(float a, float b, float level) {
    if (a > level && b > level) return kAboveLevel;
    if (a < level && b < level) return kBelowLevel;
    return kNeitherSide;
}

// The sides of each of the num candidates of a list, with its own stretch;
// lists longer than the frame are not met in the analysis and take the
// scalar walk.
constexpr int kSidesCapacity = 512;

// One filter pass; kept candidates are compacted to the front of the list.
// A kept entry never lands beyond the candidate being examined, so entries
// still to be read are never overwritten. Each candidate's sides are found
// once, with its own stretch: a neighbour's test looks no further than the
// examined candidate's stretch, which ends no later than its own.
void FilterPass(const ScanKernels& scans, const float* p, int first, int last, int q4, int m,
                int kind, float* values, int* indices, int* count) {
    const int num = *count;
    ExtremumSides sides[kSidesCapacity];
    const ScanKernels& walk = num <= kSidesCapacity ? scans : ScalarKernelSet().scans;
    auto sidesOf = [&](int j, int hi, ExtremumSides* out) {
        walk.sides(p, std::max(indices[j] - q4, first), hi, values[j], indices[j], out);
    };
    if (num <= kSidesCapacity) {
        for (int j = 0; j < num; ++j) sidesOf(j, std::min(indices[j] + q4, last), &sides[j]);
    }
    auto classify = [&](int j, int hi) {
        if (num > kSidesCapacity) {
            ExtremumSides s{};
            sidesOf(j, hi, &s);
            return ClassifyBySides(s.before, s.after);
        }
        const ExtremumSides& s = sides[j];
        return ClassifyBySides(s.before, s.afterAt <= hi - 1 ? s.after : kNeitherSide);
    };
    int kept = 0;
    int i = 0;
    while (i < num) {
        const int idxI = indices[i];
        const float valI = values[i];
        const int upperBound = std::min(idxI + q4, last);
        const int own = classify(i, upperBound);
        if (own == kind) {
            values[kept] = valI;
            indices[kept] = idxI;
            ++kept;
            int j = i + 1;
            while (j < num && indices[j] - idxI <= m && classify(j, upperBound) != kind &&
                   Exceeds(valI, values[j], kind)) {
                ++j;
            }
            i = j;
            continue;
        }
        if (i == num - 1) break;
        bool outdone = false;
        for (int j = i + 1; j < num && indices[j] - idxI <= m; ++j) {
            if (classify(j, upperBound) == kind && Exceeds(values[j], valI, kind)) {
                outdone = true;
                break;
            }
        }
        if (!outdone) {
            values[kept] = valI;
            indices[kept] = idxI;
            ++kept;
        }
        ++i;
    }
    *count = kept;
}

}  // namespace

void FindEnvelopeCandidates(const float* p, int first, int last, int period, int step,
                            float* maxValues, int* maxIndices, int* MaxNum, float* minValues,
                            int* minIndices, int* MinNum, const KernelSet& set) {
    EnvelopeWindows maxima{};
    EnvelopeWindows minima{};
    EnvelopeCandidateWindows(first, last, period, step, &maxima, &minima);
    ScanWindows(set.scans, p, first, maxima, kPeak, maxValues, maxIndices, MaxNum);
    ScanWindows(set.scans, p, first, minima, kTrough, minValues, minIndices, MinNum);
}

void EnvelopeCandidateWindows(int first, int last, int period, int step, EnvelopeWindows* maxima,
                              EnvelopeWindows* minima) {
    const int hw = TruncatedHalf(period);
    *maxima = EnvelopeWindows{hw, first + hw + step, step, last - hw};
    *minima = EnvelopeWindows{hw, first + hw + 1, step, last - hw};
}

int ClassifyBySides(int before, int after) {
    if (before == kBelowLevel && after == kBelowLevel) return kPeak;
    if (before == kAboveLevel && after == kAboveLevel) return kTrough;
    return 0;
}

int ClassifyExtremum(const float* p, int lo, int hi, float level, int pos, const KernelSet& set) {
    ExtremumSides sides{};
    set.scans.sides(p, lo, hi, level, pos, &sides);
    return ClassifyBySides(sides.before, sides.after);
}

void ExtremumSidesScalar(const float* p, int lo, int hi, float level, int pos,
                         ExtremumSides* sides) {
    sides->before = kNeitherSide;
    for (int i = pos - 1; i >= lo + 1 && sides->before == kNeitherSide; --i) {
        sides->before = PairSide(p[i], p[i - 1], level);
    }
    sides->after = kNeitherSide;
    sides->afterAt = hi;
    for (int i = pos + 1; i <= hi - 1; ++i) {
        sides->after = PairSide(p[i], p[i + 1], level);
        if (sides->after != kNeitherSide) {
            sides->afterAt = i;
            break;
        }
    }
}

// Before pos the pair nearest to it decides, at the highest bit, after pos
// the nearest at the lowest. No sample is both above and below.
void SidesFromMasks(unsigned above, unsigned below, int lo, int hi, int pos,
                    ExtremumSides* sides) {
    const int at = pos - lo;
    const int end = hi - lo;
    const unsigned aboveBefore = above & (above << 1);  // (i, i - 1), bit of i
    const unsigned belowBefore = below & (below << 1);
    const unsigned beforeRange = ((1u << at) - 1u) & ~1u;  // i in [lo + 1, pos - 1]
    const unsigned before = (aboveBefore | belowBefore) & beforeRange;
    const unsigned aboveAfter = above & (above >> 1);  // (i, i + 1), bit of i
    const unsigned belowAfter = below & (below >> 1);
    const unsigned afterRange =  // i in [pos + 1, hi - 1]
        end - 1 > at ? ((1u << end) - 1u) & ~((2u << at) - 1u) : 0u;
    const unsigned after = (aboveAfter | belowAfter) & afterRange;
    sides->before = kNeitherSide;
    if (before != 0) {
        sides->before = ((aboveBefore >> HighestSetBit(before)) & 1u) != 0 ? kAboveLevel
                                                                           : kBelowLevel;
    }
    sides->after = kNeitherSide;
    sides->afterAt = hi;
    if (after != 0) {
        const int bit = LowestSetBit(after);
        sides->after = ((aboveAfter >> bit) & 1u) != 0 ? kAboveLevel : kBelowLevel;
        sides->afterAt = lo + bit;
    }
}

void FilterEnvelopeCandidates(const float* p, int first, int last, int period, int m,
                              float* maxValues, int* maxIndices, int* MaxNum, float* minValues,
                              int* minIndices, int* MinNum, const KernelSet& set) {
    const int q4 = static_cast<int>(static_cast<float>(period) / 4.0f);
    FilterPass(set.scans, p, first, last, q4, m, kPeak, maxValues, maxIndices, MaxNum);
    FilterPass(set.scans, p, first, last, q4, m, kTrough, minValues, minIndices, MinNum);
}

}  // namespace calfirst
