// Numeric building blocks shared by every stage. All take inclusive index
// ranges and arrays indexed by absolute sample index; none allocates unless
// noted. Those that use kernels run on the set given, by default the widest
// the processor has (kernel_set.h).
#ifndef CALFIRST_NUMERIC_H
#define CALFIRST_NUMERIC_H

#include <cstdint>

#include "numeric/kernel_set.h"

namespace calfirst {

constexpr int kFrameLength = 512;
constexpr int kMaxCandidates = 3;
constexpr int kNoIndex = -999;
constexpr int kNominalPeriod = 26;
constexpr float kTrendFactor = 2.0f;
constexpr float kPeriodBandFactor = 1.75f;
constexpr float kCandidateWindowFactor = 1.5f;
constexpr float kSegmentFactor = 2.0f;  // fit-error segments of two periods

enum ResidualKind { kResidualRms = 0, kResidualNone = -1 };
enum TrendMode { kTrendFitEnvelope = 3, kTrendFitTwice = 4 };

// A zero point is either exactly kNoIndex or a frame position.
bool IsZeroPointMissing(float z);
bool IsZeroPointPresent(float z);

int RoundHalfEven(float x);

// i*i of an index for the line-fit sums, rounded to float. Formed in double,
// which holds it exactly for every index that a 32-bit product would (and
// needs no x87 conversion on 32-bit x86), without that product's overflow.
inline float IndexSquare(int i) {
    return static_cast<float>(static_cast<double>(i) * static_cast<double>(i));
}

// Least-squares line y = A + B*i over [first, last]. Returns 1, or -1 with a
// zero line when degenerate. S is written only for kResidualRms on success.
int FitLine(const float* values, int first, int last, ResidualKind kind, float* A, float* B,
            float* S);

void MaxMinValues(const float* values, int first, int last, float* max, float* min,
                  const KernelSet& set = DefaultKernelSet());
void MaxMinIndexed(const float* values, int first, int last, float* max, int* maxIndex, float* min,
                   int* minIndex, const KernelSet& set = DefaultKernelSet());
void MaxLineDeviation(const float* values, int first, int last, float A, float B,
                      float* maxDeviation, int* maxIndex);

// Splits [first, last] into half-waves at sign changes. The three arrays need
// last - first entries. Returns the largest magnitude of the range.
float FindZeroPoints(const float* values, int first, int last, int* NP_Num, int* AllAbsMaxI_NP,
                     float* NP, float* NP_AbsMax, int* NP_AbsMaxI);

// Per-index least-squares line over a centred window. Returns 1, or -1 when the
// range is too short and one line was fitted to the whole range. Throws
// std::bad_alloc on allocation failure.
int FitSlidingLines(const float* values, int first, int last, int window, float* A, float* B,
                    std::uint8_t* CalOk, float* S, int* VoidNum);
// The same lines without residuals, flags or count, for callers that read
// only A and B.
int FitSlidingLinesNoResidual(const float* values, int first, int last, int window, float* A,
                              float* B);
// The own-line curve of a fit with window2 over the own-line curve of a fit
// with window1, into dst (last + 1 entries), as two fits in turn give it.
void FitSlidingLinesTwice(const float* values, int first, int last, int window1, int window2,
                          float* dst);

// Envelope extraction. CalEnvelopeCurve is made of the pieces after it,
// which the block analysis also calls.
void CalEnvelopeCurve(const float* p, int first, int last, int period, int* tmpStep, float* upper,
                      float* lower, const KernelSet& set = DefaultKernelSet());
void FindEnvelopeCandidates(const float* p, int first, int last, int period, int step,
                            float* maxValues, int* maxIndices, int* MaxNum, float* minValues,
                            int* minIndices, int* MinNum,
                            const KernelSet& set = DefaultKernelSet());
void FilterEnvelopeCandidates(const float* p, int first, int last, int period, int m,
                              float* maxValues, int* maxIndices, int* MaxNum, float* minValues,
                              int* minIndices, int* MinNum,
                              const KernelSet& set = DefaultKernelSet());
int ClassifyExtremum(const float* p, int lo, int hi, float level, int pos,
                     const KernelSet& set = DefaultKernelSet());
void InterpolateEnvelope(int first, int last, int count, const float* values, const int* indices,
                         float* out, float levelFirst, float levelLast,
                         const KernelSet& set = DefaultKernelSet());

// The candidate windows of one kind: the first at [first, first + 2 * hw],
// then one centred on each of firstCentre, firstCentre + step, ... up to
// lastCentre.
struct EnvelopeWindows {
    int hw;
    int firstCentre;
    int step;
    int lastCentre;
    int Count() const {
        return 1 + (lastCentre >= firstCentre ? (lastCentre - firstCentre) / step + 1 : 0);
    }
};
// The windows FindEnvelopeCandidates scans for maxima and for minima.
void EnvelopeCandidateWindows(int first, int last, int period, int step, EnvelopeWindows* maxima,
                              EnvelopeWindows* minima);
// A candidate list of one kind, built window by window: the extreme of a
// window joins it when it lies after the list's last candidate.
class LaterExtremes {
public:
    LaterExtremes(float* values, int* indices, float firstValue, int firstIndex)
        : values_(values), indices_(indices), last_(firstIndex) {
        values[0] = firstValue;
        indices[0] = firstIndex;
    }
    void Offer(float value, int index) {
        // Written in any case: the next entry is free, and the count says
        // whether it holds a candidate. The last index stays in a register
        // rather than being read back from the list just written.
        values_[count_] = value;
        indices_[count_] = index;
        const bool later = index > last_;
        count_ += later ? 1 : 0;
        last_ = later ? index : last_;
    }
    int Count() const { return count_; }

private:
    float* values_;
    int* indices_;
    int last_;
    int count_ = 1;
};
// CalEnvelopeCurve's window step (clamped and written back) and its filter
// reach m.
int EnvelopeReach(int period, int* tmpStep);
// The stretches whose fitted lines give the envelopes' levels at the
// range's two ends: [first, *binLast] and [*endFirst, last].
void EnvelopeEdges(int first, int last, int period, int* binLast, int* endFirst);
// The line fitted over [lo, hi] at index at; 0 when the fit is degenerate.
float EnvelopeEdgeLevel(const float* p, int lo, int hi, int at);
// The upper and lower envelopes from the candidate lists of the windows
// and the edge levels: the lists are filtered, then interpolated.
void EnvelopesFromCandidates(const float* p, int first, int last, int period, int m,
                             float binLevel, float endLevel, float* maxValues, int* maxIndices,
                             int MaxNum, float* minValues, int* minIndices, int MinNum,
                             float* upper, float* lower, const KernelSet& set);

// The first window of EstimateTrend, and its clamp of tmpStep.
int TrendWindow(int period, float factor);
void ClampTrendStep(int period, int* tmpStep);
// Slowly varying trend of [first, last] into dst. tmpStep is clamped and
// written back.
void EstimateTrend(const float* src, int first, int last, int period, float factor, int mode,
                   int* tmpStep, float* dst, const KernelSet& set = DefaultKernelSet());

}  // namespace calfirst

#endif
