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
    WindowExtreme(scans, p, first, first + 2 * w.hw, kind, &values[0], &indices[0]);
    *count = 1;
    for (int c = w.firstCentre; c <= w.lastCentre; c += w.step) {
        float value = 0.0f;
        int index = 0;
        WindowExtreme(scans, p, c - w.hw, c + w.hw, kind, &value, &index);
        KeepLaterExtreme(value, index, values, indices, count);
    }
}

enum Side { kUndecided, kAbove, kBelow };

Side PairSide(float a, float b, float level) {
    if (a > level && b > level) return kAbove;
    if (a < level && b < level) return kBelow;
    return kUndecided;
}

int Classification(Side before, Side after) {
    if (before == kBelow && after == kBelow) return kPeak;
    if (before == kAbove && after == kAbove) return kTrough;
    return 0;
}

// One filter pass; kept candidates are compacted to the front of the list.
// A kept entry never lands beyond the candidate being examined, so entries
// still to be read are never overwritten.
void FilterPass(const ScanKernels& scans, const float* p, int first, int last, int q4, int m,
                int kind, float* values, int* indices, int* count) {
    const int num = *count;
    int kept = 0;
    int i = 0;
    while (i < num) {
        const int idxI = indices[i];
        const float valI = values[i];
        const int upperBound = std::min(idxI + q4, last);
        auto neighbourTest = [&](int j) {
            return scans.classify(p, std::max(indices[j] - q4, first), upperBound, values[j],
                                  indices[j]);
        };
        const int own = scans.classify(p, std::max(idxI - q4, first), upperBound, valI, idxI);
        if (own == kind) {
            values[kept] = valI;
            indices[kept] = idxI;
            ++kept;
            int j = i + 1;
            while (j < num && indices[j] - idxI <= m && neighbourTest(j) != kind &&
                   Exceeds(valI, values[j], kind)) {
                ++j;
            }
            i = j;
            continue;
        }
        if (i == num - 1) break;
        bool outdone = false;
        for (int j = i + 1; j < num && indices[j] - idxI <= m; ++j) {
            if (neighbourTest(j) == kind && Exceeds(values[j], valI, kind)) {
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

int ClassifyExtremum(const float* p, int lo, int hi, float level, int pos, const KernelSet& set) {
    return set.scans.classify(p, lo, hi, level, pos);
}

int ClassifyExtremumScalar(const float* p, int lo, int hi, float level, int pos) {
    Side before = kUndecided;
    for (int i = pos - 1; i >= lo + 1 && before == kUndecided; --i) {
        before = PairSide(p[i], p[i - 1], level);
    }
    Side after = kUndecided;
    for (int i = pos + 1; i <= hi - 1 && after == kUndecided; ++i) {
        after = PairSide(p[i], p[i + 1], level);
    }
    return Classification(before, after);
}

// A pair of neighbours on one side of the level decides: before pos the
// pair nearest to it, at the highest bit, after pos the nearest at the
// lowest. No sample is both above and below.
int ClassifyFromSides(unsigned above, unsigned below, int at, int end) {
    const unsigned aboveBefore = above & (above << 1);  // (i, i - 1), bit of i
    const unsigned belowBefore = below & (below << 1);
    const unsigned beforeRange = ((1u << at) - 1u) & ~1u;  // i in [lo + 1, pos - 1]
    const unsigned before = (aboveBefore | belowBefore) & beforeRange;
    const unsigned aboveAfter = above & (above >> 1);  // (i, i + 1), bit of i
    const unsigned belowAfter = below & (below >> 1);
    const unsigned afterRange =  // i in [pos + 1, hi - 1]
        end - 1 > at ? ((1u << end) - 1u) & ~((2u << at) - 1u) : 0u;
    const unsigned after = (aboveAfter | belowAfter) & afterRange;
    const Side sideBefore =
        before == 0 ? kUndecided
                    : (((aboveBefore >> HighestSetBit(before)) & 1u) != 0 ? kAbove : kBelow);
    const Side sideAfter =
        after == 0 ? kUndecided
                   : (((aboveAfter >> LowestSetBit(after)) & 1u) != 0 ? kAbove : kBelow);
    return Classification(sideBefore, sideAfter);
}

void FilterEnvelopeCandidates(const float* p, int first, int last, int period, int m,
                              float* maxValues, int* maxIndices, int* MaxNum, float* minValues,
                              int* minIndices, int* MinNum, const KernelSet& set) {
    const int q4 = static_cast<int>(static_cast<float>(period) / 4.0f);
    FilterPass(set.scans, p, first, last, q4, m, kPeak, maxValues, maxIndices, MaxNum);
    FilterPass(set.scans, p, first, last, q4, m, kTrough, minValues, minIndices, MinNum);
}

}  // namespace calfirst
