// The picture of one trace: waveform, onset, peak, feature half-wave,
// baseline and period, or the plain waveform marked as rejected.
#ifndef CALFIRST_PLOTS_TRACE_PLOT_H
#define CALFIRST_PLOTS_TRACE_PLOT_H

#include <cstddef>
#include <string>
#include <vector>

#include "calfirst_account.hpp"
#include "calfirst_readers.h"
#include "picking/int16_fit.h"
#include "picking/pick.h"
#include "picking/reviewed_pick.h"

namespace calfirst_picking {

struct TracePlotInput {
    std::string file;
    std::size_t trace = 0;
    const Int16Trace* input = nullptr;
    const TracePick* pick = nullptr;
    const std::vector<calfirst_readers::Warning>* warnings = nullptr;  // a line each, under the plot
    const ReviewedPick* reviewed = nullptr;  // with --picks: a manual pick is drawn too
    const calfirst::AnalysisAccount* account = nullptr;  // draws the panel that says why
};

// The extension of path picks PNG, SVG or PDF. Throws std::runtime_error
// when the file cannot be written.
void WriteTracePlot(const std::string& path, const TracePlotInput& plot);

// Mean of the samples in the two periods before the onset: the level the
// arrival departs from, as an analyst would read it off the trace.
double BaselineBefore(const Int16Trace& trace, int onset, int periodSamples);

}  // namespace calfirst_picking

#endif
