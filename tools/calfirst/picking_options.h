// The options that say how traces are read and picked: one definition for
// calfirst and calfirst review, so that both take and refuse the same
// values with the same messages.
#ifndef CALFIRST_TOOL_PICKING_OPTIONS_H
#define CALFIRST_TOOL_PICKING_OPTIONS_H

#include <CLI/CLI.hpp>

#include <optional>
#include <string>

#include "picking/batch.h"
#include "picking/plots/profile_plot.h"

namespace calfirst_tool {

// The most threads -j takes: a few for each core, since reading and
// writing plots wait on the disk.
unsigned MaxJobs();

// The whole text as a finite number from low to high; the options' numbers
// are all checked so.
std::optional<double> NumberIn(const std::string& text, double low, double high);

// --profile-axis order|depth|offset: how calfirst's profile and the review
// page's section place traces; `what` says which.
CLI::Option* AddProfileAxisOption(CLI::App& app, std::string& text, const std::string& what);
// After parsing: the axis the option names, in any case.
calfirst_picking::ProfileAxis ProfileAxisNamed(const std::string& text);
const char* ProfileAxisName(calfirst_picking::ProfileAxis axis);

// -j, --raw, --samples, --dt, --scale, --time-column, --columns, --window,
// --min-snr and --geometry. Numbers are taken as text and checked after
// parsing, so that a bad one is told plainly.
class PickingOptions {
public:
    // Adds the options to app; `verb` says what the threads do, for -j's help.
    void Add(CLI::App& app, const std::string& verb);

    // After parsing: the batch's reading and picking options and the
    // --geometry path, or the usage message for a value out of its limits.
    std::optional<std::string> Apply(calfirst_picking::BatchOptions& batch, std::string& geometryPath) const;

private:
    std::string jobs_, samples_, dt_, scale_, timeColumn_, columns_, window_, minSnr_, geometry_;
    bool raw_ = false;
    CLI::Option *jobsOption_ = nullptr, *samplesOption_ = nullptr, *dtOption_ = nullptr, *scaleOption_ = nullptr,
                *timeOption_ = nullptr, *columnsOption_ = nullptr, *windowOption_ = nullptr, *minSnrOption_ = nullptr;
};

}  // namespace calfirst_tool

#endif
