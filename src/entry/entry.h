// Pieces of the exported entry, separated so that tests can reach them.
#ifndef CALFIRST_ENTRY_H
#define CALFIRST_ENTRY_H

#include <cstdint>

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

}  // namespace calfirst

#endif
