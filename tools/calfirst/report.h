// The run's rows in the three output formats, in input order.
#ifndef CALFIRST_TOOL_REPORT_H
#define CALFIRST_TOOL_REPORT_H

#include <ostream>
#include <vector>

#include "batch.h"

namespace calfirst_tool {

// Aligned columns for people; slot columns only as far as some trace
// reports them, time and frequency only where some trace has a sample
// interval.
void WriteTable(const std::vector<FileOutcome>& files, std::ostream& out);

// A header line, then one row per trace with columns for all three slots
// (empty where not reported) and an error column for files that failed.
void WriteCsv(const std::vector<FileOutcome>& files, std::ostream& out);

// One JSON object per line: a trace, or {"file", "error"} for a failed file.
void WriteJsonLines(const std::vector<FileOutcome>& files, std::ostream& out);

}  // namespace calfirst_tool

#endif
