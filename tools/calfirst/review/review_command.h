// calfirst review: pick every trace, then let an analyst check and correct
// the picks on a page served on the loopback address.
#ifndef CALFIRST_TOOL_REVIEW_REVIEW_COMMAND_H
#define CALFIRST_TOOL_REVIEW_REVIEW_COMMAND_H

#include <CLI/CLI.hpp>

#include <string>

#include "picking_options.h"
#include "review/review_loader.h"

namespace calfirst_tool {

// Every option of calfirst review, defined once: for parsing, for --help
// and for the manual page.
class ReviewCommandLine {
public:
    ReviewCommandLine();
    ReviewCommandLine(const ReviewCommandLine&) = delete;
    ReviewCommandLine& operator=(const ReviewCommandLine&) = delete;

    // argv[0] is "review". Returns the exit status: 0 after a stop from the
    // page or Ctrl-C, 1 when nothing could be served, 2 for a usage error.
    int Run(int argc, char** argv);
    const CLI::App& app() const { return app_; }

private:
    CLI::App app_;
    ReviewInput input_;
    int port_ = 0;
    std::string picksPath_;
    std::string profileAxis_ = "order";
    PickingOptions picking_;
};

// Beside the first argument: "line1.sg2" gives "line1.sg2.picks.csv",
// "shots/" gives "shots.picks.csv".
std::string DefaultPicksPath(const std::string& firstArgument);

}  // namespace calfirst_tool

#endif
