// What the review's checks say of each trace's current pick: how far it
// lies from the trend of its gather, and the warnings of the survey checks
// (reciprocity, velocity outliers) that the travel-time rows would carry.
#ifndef CALFIRST_TOOL_REVIEW_REVIEW_CHECKS_H
#define CALFIRST_TOOL_REVIEW_REVIEW_CHECKS_H

#include <cstddef>
#include <optional>
#include <vector>

#include "picking/gather_trend.h"
#include "picking/outcome.h"
#include "picking/reviewed_pick.h"
#include "review/review_gathers.h"

namespace calfirst_tool {

using namespace calfirst_picking;

struct ReviewTrace;

struct TraceChecks {
    std::optional<TrendDeparture> trend;  // in the unit of the gather's picks
    std::optional<double> trendIndex;     // the trend's onset, in the trace's samples
    std::vector<calfirst_readers::Warning> survey;
};

// picks: every trace's reviewed pick, by id. Sets the trend of the gather's
// traces whose pick is not marked bad and that have a place on its axis:
// in seconds where each of them has an interval, else in samples.
void CheckGatherTrend(const ReviewGather& gather, const std::vector<ReviewTrace>& traces,
                      const std::vector<ReviewedPick>& picks, std::vector<TraceChecks>& checks);

// The survey checks over the run's travel times, as `calfirst --picks
// --format traveltime` would make them of the same picks.
class SurveyCheck {
public:
    SurveyCheck() = default;
    // Keeps what the travel times need of each trace (not its samples).
    explicit SurveyCheck(const std::vector<ReviewTrace>& traces);
    void Run(const std::vector<ReviewedPick>& picks, std::vector<TraceChecks>& checks);

private:
    std::vector<FileOutcome> files_;
    std::vector<std::vector<std::size_t>> ids_;  // each file's traces' ids
};

}  // namespace calfirst_tool

#endif
