// The command line of calfirst.
#ifndef CALFIRST_TOOL_OPTIONS_H
#define CALFIRST_TOOL_OPTIONS_H

#include <optional>
#include <string>
#include <vector>

#include "picking/batch.h"
#include "picking/plots/profile_plot.h"
#include "picking/rows/report.h"

namespace calfirst_tool {

using namespace calfirst_picking;

struct Options {
    std::vector<std::string> inputs;  // "-" is standard input
    std::string outputPath;   // standard output when empty
    std::string profilePath;  // no profile when empty
    ProfileAxis profileAxis = ProfileAxis::kOrder;
    std::string picksPath;    // --picks: a picks file of calfirst review
    std::string geometryPath; // --geometry: positions of the traces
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

ParsedCommandLine ParseCommandLine(int argc, char** argv);

// The most threads -j takes: a few for each core, since reading and
// writing plots wait on the disk.
unsigned MaxJobs();

}  // namespace calfirst_tool

#endif
