#include "entry/entry.h"

namespace calfirst {

FrameLayout ComputeFrameLayout(std::int32_t sampleCount) {
    FrameLayout layout{1, sampleCount - 1};
    if (sampleCount > kFrameLength) {
        layout.stride = sampleCount / kFrameLength;
        layout.lastIndex = kFrameLength - 1;
    }
    return layout;
}

void FillScratchFrame(const std::int16_t* samples, const FrameLayout& layout,
                      std::int16_t* scratchFrame) {
    for (int i = 0; i <= layout.lastIndex; ++i) scratchFrame[i] = samples[i * layout.stride];
    for (int i = layout.lastIndex + 1; i < kFrameLength; ++i)
        scratchFrame[i] = scratchFrame[layout.lastIndex];
}

void DropSlotsOutsideInput(AnalysisContext& ctx, std::int32_t sampleCount) {
    if (sampleCount >= kFrameLength) return;
    for (CandidateSlot& slot : ctx.slots) {
        if (slot.onsetIndex >= sampleCount || slot.peakIndex >= sampleCount)
            slot.candidateValid = 0;
    }
}

bool CopyResult(const AnalysisContext& ctx, int stride, CalFirstResult* out) {
    if (ctx.candidateCount < 1 || ctx.slots[0].candidateValid == 0) return false;
    const float strideF = static_cast<float>(stride);
    for (int p = 0; p < ctx.candidateCount && p < kMaxCandidates; ++p) {
        const CandidateSlot& slot = ctx.slots[p];
        if (slot.candidateValid == 0) continue;
        out->candidateValid[p] = slot.candidateValid;
        out->onsetIndex[p] = slot.onsetIndex * stride;
        out->peakLevel[p] = slot.peakLevel;
        out->peakIndex[p] = slot.peakIndex * stride;
        out->featureWidth[p] = strideF * slot.featureWidth;
        out->spareMeasure[p] = slot.spareMeasure;
    }
    out->resultFactor = ctx.resultFactor;
    out->period = ctx.period;
    return true;
}

}  // namespace calfirst

extern "C" ZUXCALFIRST_API bool ZUXCALFIRST_CALL ZUXCalFirst(const int16_t* samples,
                                                             int32_t sampleCount,
                                                             CalFirstResult* out) {
    calfirst::NoObserver none;
    return calfirst::RunCalFirst(samples, sampleCount, out, none, calfirst::DefaultKernelSet());
}
