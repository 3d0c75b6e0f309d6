#include <cstddef>
#include <memory>

#include "numeric/numeric.h"
#include "picker/front_end.h"

namespace calfirst {

namespace {

// Half-wave estimate of the frame after its slow trend is removed; the work
// arrays live only for this step.
float HalfWaveEstimate(const KernelSet& set, const float* frame, int first, int last, int c,
                       float trendFactor, float e) {
    // Both arrays are written over [first, last] before they are read.
    const std::size_t size = static_cast<std::size_t>(last) + 1;
    const std::unique_ptr<float[]> work(new float[2 * size]);
    float* twiceDetrended = work.get();
    float* slowTrend = work.get() + size;
    int tmpStep = SlowTrendStep(c);
    EstimateTrend(frame, first, last, c, trendFactor, kTrendFitEnvelope, &tmpStep, slowTrend,
                  set);
    for (int i = first; i <= last; ++i) twiceDetrended[i] = frame[i] - slowTrend[i];
    const HalfWaveParameters p = PeriodStageHalfWaves(first, last, c, e);
    return EstimatePeriodFromHalfWaves(twiceDetrended, first, last, p.c, p.e, p.wFirst, p.wLast,
                                       p.wIn, p.amplitudeFraction, p.n, p.wNb);
}

}  // namespace

HalfWaveParameters PeriodStageHalfWaves(int first, int last, int c, float e) {
    return HalfWaveParameters{c, e, first, last, 1.0f, 0.3333f, 3, 1.0f};
}

int SlowTrendStep(int c) { return RoundHalfEven(static_cast<float>(c) / 4.0f); }

namespace {

// The estimate rounded to a period; the failure values -2 and -3 come out
// negative and call for the spectrum, -1 becomes 0 and is refused by the
// band.
int RoundedEstimate(float v) {
    const float rounded = v + 0.5f;
    return static_cast<int>(rounded);
}

}  // namespace

bool CallsForSpectrum(float v) { return RoundedEstimate(v) < 0; }

PeriodEstimate JudgePeriod(float v, const float* frame, int first, int last, int c, float e,
                           const KernelSet& set) {
    int r = RoundedEstimate(v);
    const bool spectrumTried = CallsForSpectrum(v);
    if (spectrumTried) r = SpectralPeriod(frame, first, last, set);
    return PeriodEstimate{v, spectrumTried, r, AcceptPeriod(r, c, e)};
}

void EstimatePeriod(const float* frame, int first, int last, int c, float trendFactor, float e,
                    PeriodEstimate* estimate, const KernelSet& set) {
    const float v = HalfWaveEstimate(set, frame, first, last, c, trendFactor, e);
    *estimate = JudgePeriod(v, frame, first, last, c, e, set);
}

int AcceptPeriod(int r, int c, float e) {
    const bool aboveLow =
        static_cast<double>(r) >= static_cast<double>(c) / static_cast<double>(e);
    const float high = static_cast<float>(c) * e;
    const bool belowHigh = high >= static_cast<float>(r);
    return (aboveLow && belowHigh) ? r : c;
}

float EstimatePeriodFromHalfWaves(const float* frame, int first, int last, int c, float e,
                                  int wFirst, int wLast, float wIn, float amplitudeFraction, int n,
                                  float wNb) {
    // Only the NP_Num zero points that FindZeroPoints writes are read.
    float NP[kFrameLength];
    float NP_AbsMax[kFrameLength];
    int NP_AbsMaxI[kFrameLength];
    int NP_Num = 0;
    int AllAbsMaxI_NP = 0;
    const float M =
        FindZeroPoints(frame, first, last, &NP_Num, &AllAbsMaxI_NP, NP, NP_AbsMax, NP_AbsMaxI);
    if (NP_Num <= 2) return NP_Num == 2 ? -2.0f : -1.0f;

    const float h = amplitudeFraction * M;
    const float lo =
        static_cast<float>(static_cast<double>(c) / static_cast<double>(e) / 2.0);
    const float cE = static_cast<float>(c) * e;
    const float hi = static_cast<float>(static_cast<double>(cE) / 2.0);

    int kLo = AllAbsMaxI_NP - n;
    if (kLo < 0) kLo = 0;
    int kHi = AllAbsMaxI_NP + n;
    if (kHi > NP_Num - 1) kHi = NP_Num - 1;

    // Which half-waves count follows the data, so the sums are selected
    // rather than branched to; a weight of 0 leaves both sums as they are.
    float sum = 0.0f;
    float wsum = 0.0f;
    for (int k = 1; k <= NP_Num - 1; ++k) {
        const float d = NP[k] - NP[k - 1];
        const bool counts = (lo <= d) & (d <= hi) & (NP_AbsMax[k] >= h);
        const bool inWindow = (wFirst <= NP_AbsMaxI[k]) & (NP_AbsMaxI[k] <= wLast);
        const bool near = inWindow & (kLo <= k) & (k <= kHi);
        float w = 1.0f;
        w = inWindow ? w * wIn : w;
        w = near ? w * wNb : w;
        const float wd = w * d;
        sum = counts ? wd + sum : sum;
        wsum = counts ? wsum + w : wsum;
    }
    if (wsum > 0.0f) {
        const float mean =
            static_cast<float>(static_cast<double>(sum) / static_cast<double>(wsum));
        return 2.0f * mean;
    }
    return -3.0f;
}

}  // namespace calfirst
