// The command line of calfirst.
#ifndef CALFIRST_TOOL_OPTIONS_H
#define CALFIRST_TOOL_OPTIONS_H

#include <CLI/CLI.hpp>

#include <optional>
#include <string>
#include <vector>

#include "picking/batch.h"
#include "picking/plots/profile_plot.h"
#include "picking/rows/report.h"
#include "picking_options.h"

namespace calfirst_tool {

using namespace calfirst_picking;

struct Options {
    std::vector<std::string> inputs;  // "-" is standard input
    std::string outputPath;   // standard output when empty
    std::string profilePath;  // no profile when empty
    ProfileAxis profileAxis = ProfileAxis::kOrder;
    std::string picksPath;    // --picks: a picks file of calfirst review
    std::string geometryPath; // --geometry: positions of the traces
    TravelTimeOptions travel;  // --min-grade, --zero-time, --position-tolerance, --drop-flagged, --sgt-dimensions
    ReportFormat format = ReportFormat::kTable;
    std::string plotDirectory;   // no per-trace plots when empty
    std::string plotFormat = "png";
    bool explain = false;        // plots get the panel that says why
    bool quiet = false;
    BatchOptions batch;
};

struct ParsedCommandLine {
    std::optional<Options> options;  // nothing when the run is over already
    int exitCode = 0;                // then: 0 after --help or --version, 2 for a usage error
};

// Every option of calfirst, defined once: for parsing, for --help and for
// the manual page.
class CommandLine {
public:
    CommandLine();
    CommandLine(const CommandLine&) = delete;
    CommandLine& operator=(const CommandLine&) = delete;

    ParsedCommandLine Parse(int argc, char** argv);
    const CLI::App& app() const { return app_; }

private:
    CLI::App app_;
    Options options_;
    std::string format_ = "table", profileAxis_ = "order", minGrade_, zeroTime_, positionTolerance_;
    PickingOptions picking_;
};

}  // namespace calfirst_tool

#endif
