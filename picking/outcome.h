// What a run made of each input: per trace its pick, or why it has none.
#ifndef CALFIRST_PICKING_OUTCOME_H
#define CALFIRST_PICKING_OUTCOME_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "calfirst_readers.h"
#include "picking/int16_fit.h"
#include "picking/pick.h"
#include "picking/reviewed_pick.h"
#include "picking/sample_time.h"

namespace calfirst_picking {

using calfirst_readers::Warning;

struct TraceOutcome {
    Int16Trace input;          // its samples are let go once the trace is done
    std::size_t sampleCount = 0;
    TracePick pick;
    std::string error;         // set when the trace could not be read or fitted; no pick then
    std::vector<Warning> warnings;
    std::vector<std::pair<std::string, std::string>> headers;  // as the reader gives them
    calfirst_readers::Geometry geometry;  // the file's, or the --geometry file's where it has the trace
    std::optional<std::int64_t> startTime;  // the file's time zero in UTC, microseconds since 1970
    std::string outputError;   // set when a front end's output of it (a plot) could not be written
    std::optional<ReviewedPick> reviewed;  // with --picks: the checked pick
};

// With --picks, a trace marked bad is left out of every output.
inline bool MarkedBad(const TraceOutcome& trace) {
    return trace.reviewed && trace.reviewed->status == PickStatus::kBad;
}

// The pick a trace's rows and travel time stand for: the reviewed one with
// --picks, else slot 0's accepted onset.
inline ReviewedPick UsedPick(const TraceOutcome& trace) {
    return trace.reviewed ? *trace.reviewed
                          : ReviewPick(nullptr, trace.pick, trace.input.sampleInterval, trace.input.delay);
}

// That pick's onset in UTC, where the file gives time zero.
inline std::optional<std::int64_t> OnsetUtc(const TraceOutcome& trace) {
    return UtcAt(trace.startTime, UsedPick(trace).onsetTime);
}

struct FileOutcome {
    std::string path;
    std::size_t input = 0;  // its place among the run's inputs
    std::string error;  // set when the file could not be read; no traces then
    std::vector<TraceOutcome> traces;
    bool reviewed = false;  // --picks: every row says which pick it uses
};

}  // namespace calfirst_picking

#endif
