// Reads and picks every trace of a review run.
#ifndef CALFIRST_TOOL_REVIEW_REVIEW_LOADER_H
#define CALFIRST_TOOL_REVIEW_REVIEW_LOADER_H

#include <string>
#include <vector>

#include "picking/batch.h"
#include "review/review_session.h"

namespace calfirst_tool {

using namespace calfirst_picking;

struct ReviewInput {
    std::vector<std::string> arguments;  // files and directories, as on the command line
    BatchOptions batch;                  // how to read; jobs
};

struct LoadedTraces {
    std::vector<ReviewFile> files;
    std::vector<ReviewTrace> traces;  // in input order, numbered from 0 across all files
    unsigned threads = 0;             // picked on
};

// Every trace is held: the page asks for any of them at any time.
LoadedTraces LoadTraces(const ReviewInput& input);

}  // namespace calfirst_tool

#endif
