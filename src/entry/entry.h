// Pieces of the exported entry, separated so that tests can reach them.
#ifndef CALFIRST_ENTRY_H
#define CALFIRST_ENTRY_H

#include <cstdint>
#include <memory>

#include "calfirst.h"
#include "context/analysis_context.h"

namespace calfirst {

struct FrameLayout {
    int stride;
    int lastIndex;
};

FrameLayout ComputeFrameLayout(std::int32_t sampleCount);

// Decimates the input into a full frame; positions after the last input
// sample repeat it.
void FillScratchFrame(const std::int16_t* samples, const FrameLayout& layout,
                      std::int16_t* scratchFrame);

// Drops slots that point past the end of a short input.
void DropSlotsOutsideInput(AnalysisContext& ctx, std::int32_t sampleCount);

// Copies the reported slots into out; returns whether anything was reported.
bool CopyResult(const AnalysisContext& ctx, int stride, CalFirstResult* out);

// The whole call of ZUXCalFirst, which runs it on the default kernel set
// with NoObserver, on a kernel set with an observer of every stage. Nothing
// escapes: out is written only after the analysis has finished, so a
// failure leaves it untouched.
template <class Observer>
bool RunCalFirst(const std::int16_t* samples, std::int32_t sampleCount, CalFirstResult* out,
                 Observer& observer, const KernelSet& set) {
    if (out == nullptr || samples == nullptr || sampleCount < 1) return false;
    try {
        const FrameLayout layout = ComputeFrameLayout(sampleCount);
        std::unique_ptr<std::int16_t[]> scratchFrame(new std::int16_t[kFrameLength]);
        FillScratchFrame(samples, layout, scratchFrame.get());
        AnalysisContext ctx;
        ctx.RunAnalysis(scratchFrame.get(), 0, kFrameLength - 1, observer, set);
        DropSlotsOutsideInput(ctx, sampleCount);
        observer.Analysed(layout, ctx);
        return CopyResult(ctx, layout.stride, out);
    } catch (...) {
        observer.Failed();
        return false;
    }
}

}  // namespace calfirst

#endif
