// File names for the per-trace plots of a run.
#ifndef CALFIRST_PLOTS_PLOT_NAMES_H
#define CALFIRST_PLOTS_PLOT_NAMES_H

#include <cstddef>
#include <string>
#include <vector>

namespace calfirst_picking {

// One stem per input: its file name with unusual characters replaced, and a
// "-2", "-3" ... suffix where two inputs share a name, so no plot overwrites
// another.
std::vector<std::string> PlotStems(const std::vector<std::string>& paths);

// "<stem>-trace0007.<extension>"
std::string PlotFileName(const std::string& stem, std::size_t trace, const std::string& extension);

}  // namespace calfirst_picking

#endif
