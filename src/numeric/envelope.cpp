#include <algorithm>
#include <cstddef>
#include <memory>

#include "numeric/extreme_scan.h"
#include "numeric/numeric.h"

namespace calfirst {

namespace {

// Writes the straight segment from (i0, y0) to (i1, y1) over [kFirst, kLast].
void DrawSegment(const ScanKernels& scans, int i0, float y0, int i1, float y1, int kFirst,
                 int kLast, float* out) {
    const float rise = y1 - y0;
    const float slope = static_cast<float>(static_cast<double>(rise) / static_cast<double>(i1 - i0));
    const float i0Slope = static_cast<float>(i0) * slope;
    const float intercept = y0 - i0Slope;
    scans.drawLine(slope, intercept, kFirst, kLast, out);
}

}  // namespace

void DrawLineScalar(float slope, float intercept, int k0, int k1, float* out) {
    for (int k = k0; k <= k1; ++k) {
        const float kSlope = static_cast<float>(k) * slope;
        out[k] = kSlope + intercept;
    }
}

float EnvelopeEdgeLevel(const float* p, int lo, int hi, int at) {
    float A = 0.0f;
    float B = 0.0f;
    FitLine(p, lo, hi, kResidualNone, &A, &B, nullptr);
    const float atB = static_cast<float>(at) * B;
    return atB + A;
}

void EnvelopeEdges(int first, int last, int period, int* binLast, int* endFirst) {
    *binLast = std::min(first + period - 1, last);
    *endFirst = std::max(last - period + 1, first);
}

int EnvelopeReach(int period, int* tmpStep) {
    const double quarter = static_cast<double>(period) / 4.0;
    if (*tmpStep < 1 || static_cast<double>(*tmpStep) > quarter) {
        *tmpStep = static_cast<int>(quarter + 0.5);
    }
    return static_cast<int>(static_cast<double>(period) * 0.5 + 0.5);
}

void EnvelopesFromCandidates(const float* p, int first, int last, int period, int m,
                             float binLevel, float endLevel, float* maxValues, int* maxIndices,
                             int MaxNum, float* minValues, int* minIndices, int MinNum,
                             float* upper, float* lower, const KernelSet& set) {
    FilterEnvelopeCandidates(p, first, last, period, m, maxValues, maxIndices, &MaxNum, minValues,
                             minIndices, &MinNum, set);

    const float upperFirst = binLevel > p[first] ? binLevel : p[first];
    const float upperLast = endLevel > p[last] ? endLevel : p[last];
    InterpolateEnvelope(first, last, MaxNum, maxValues, maxIndices, upper, upperFirst, upperLast,
                        set);

    const float lowerFirst = p[first] > binLevel ? binLevel : p[first];
    const float lowerLast = p[last] > endLevel ? endLevel : p[last];
    InterpolateEnvelope(first, last, MinNum, minValues, minIndices, lower, lowerFirst, lowerLast,
                        set);
}

void InterpolateEnvelope(int first, int last, int count, const float* values, const int* indices,
                         float* out, float levelFirst, float levelLast, const KernelSet& set) {
    if (count < 2) return;
    for (int n = 0; n + 1 < count; ++n) {
        DrawSegment(set.scans, indices[n], values[n], indices[n + 1], values[n + 1], indices[n],
                    indices[n + 1], out);
    }
    if (indices[0] > first) {
        DrawSegment(set.scans, first, levelFirst, indices[0], values[0], first, indices[0] - 1,
                    out);
    }
    const int lastIndex = indices[count - 1];
    if (lastIndex < last) {
        DrawSegment(set.scans, lastIndex, values[count - 1], last, levelLast, lastIndex + 1, last,
                    out);
    }
}

void CalEnvelopeCurve(const float* p, int first, int last, int period, int* tmpStep, float* upper,
                      float* lower, const KernelSet& set) {
    int binLast = 0;
    int endFirst = 0;
    EnvelopeEdges(first, last, period, &binLast, &endFirst);
    const float binLevel = EnvelopeEdgeLevel(p, first, binLast, first);
    const float endLevel = EnvelopeEdgeLevel(p, endFirst, last, last);
    const int m = EnvelopeReach(period, tmpStep);

    // The candidate lists, in two allocations: the search writes every
    // entry that is read.
    const std::size_t capacity = static_cast<std::size_t>(last - first + 1);
    const std::unique_ptr<float[]> valueLists(new float[2 * capacity]);
    const std::unique_ptr<int[]> indexLists(new int[2 * capacity]);
    float* maxValues = valueLists.get();
    float* minValues = valueLists.get() + capacity;
    int* maxIndices = indexLists.get();
    int* minIndices = indexLists.get() + capacity;
    int MaxNum = 0;
    int MinNum = 0;
    FindEnvelopeCandidates(p, first, last, period, *tmpStep, maxValues, maxIndices, &MaxNum,
                           minValues, minIndices, &MinNum, set);
    EnvelopesFromCandidates(p, first, last, period, m, binLevel, endLevel, maxValues, maxIndices,
                            MaxNum, minValues, minIndices, MinNum, upper, lower, set);
}

}  // namespace calfirst
