// The --explain panel under a trace plot: the error-ratio curve that the
// candidate search reads, on a log scale, each candidate marked with what
// became of it and why, and how the period came about.
#ifndef CALFIRST_PLOTS_EXPLAIN_PANEL_H
#define CALFIRST_PLOTS_EXPLAIN_PANEL_H

#include <cairo.h>

#include <functional>

#include "calfirst_account.hpp"
#include "picking/pick.h"
#include "picking/plots/plot_frame.h"

namespace calfirst_picking {

struct ExplainPanelInput {
    const calfirst::AnalysisAccount* account = nullptr;  // of the analysed window
    const TracePick* pick = nullptr;
    std::function<double(double)> axis;  // a sample index of the whole trace on the plot's x axis
    std::string axisTitle;
};

// The page height the panel takes.
constexpr double kExplainPanelHeight = 360;

// Draws the panel from `top` down, over the x range and width of `above`.
void DrawExplainPanel(cairo_t* cr, const PlotFrame& above, double top, const ExplainPanelInput& in);

}  // namespace calfirst_picking

#endif
