// One run of calfirst once its command line is understood.
#ifndef CALFIRST_TOOL_RUN_H
#define CALFIRST_TOOL_RUN_H

#include "options.h"

namespace calfirst_tool {

// Returns the exit status: 0 when every file was read and every output
// written, 1 otherwise.
int Run(const Options& options);

}  // namespace calfirst_tool

#endif
