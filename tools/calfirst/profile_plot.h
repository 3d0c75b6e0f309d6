// All traces of a run side by side, time downwards, with the picked first
// arrivals joined by a line: the picture a whole log is checked by.
#ifndef CALFIRST_TOOL_PROFILE_PLOT_H
#define CALFIRST_TOOL_PROFILE_PLOT_H

#include <cstddef>
#include <string>
#include <vector>

#include "int16_fit.h"
#include "pick.h"

namespace calfirst_tool {

struct ProfileEntry {
    const Int16Trace* input = nullptr;
    const TracePick* pick = nullptr;
    std::size_t file = 0;  // index of its input file, to mark where files change
};

// Up to this many traces as wiggles (filled positive lobes); beyond it as
// variable density.
constexpr std::size_t kMaxWiggleTraces = 150;

// The extension of path picks PNG, SVG or PDF. Time is in milliseconds when
// every trace has a sample interval, else the sample index. Throws
// std::runtime_error when the file cannot be written.
void WriteProfilePlot(const std::string& path, const std::vector<ProfileEntry>& entries);

}  // namespace calfirst_tool

#endif
