// The section's panels: one a shot gather, the traces of one file, or where
// a file holds several shots those of one source position, placed along
// the axis that --profile-axis names.
#ifndef CALFIRST_TOOL_REVIEW_REVIEW_GATHERS_H
#define CALFIRST_TOOL_REVIEW_REVIEW_GATHERS_H

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "picking/plots/profile_plot.h"

namespace calfirst_tool {

struct ReviewTrace;

struct ReviewGather {
    std::string file;
    std::string name;                           // the file, and the shot where the file holds several
    std::vector<std::size_t> ids;               // along the axis; those without a place last, in file order
    std::vector<std::optional<double>> places;  // each one's, beside ids: trace number, receiver depth or offset
};

// Gathers in the order of their first trace; the traces in run order, their
// indices the ids.
std::vector<ReviewGather> GroupGathers(const std::vector<ReviewTrace>& traces, calfirst_picking::ProfileAxis axis);

}  // namespace calfirst_tool

#endif
