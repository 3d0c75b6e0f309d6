/*
 * Holds the current picks against their neighbours and writes the outcome into checks, a vector
 * indexed by trace id like the traces and picks. The trend check takes one gather: it turns the
 * usable picks into points of place, onset and period, then maps each departure found back to its
 * trace's samples. The survey check takes the whole run: its constructor copies timing and
 * geometry once, and each Run puts in the latest picks, makes travel times of them and replaces
 * the old warnings.
 */
#include "review/review_checks.h"

#include <algorithm>
#include <map>

#include "picking/rows/survey_checks.h"
#include "picking/rows/travel_times.h"
#include "review/review_session.h"

namespace calfirst_tool {
namespace {

// The analysis's nominal period, in frame samples, for a pick that has none.
constexpr double kNominalPeriod = 26.0;

// The trace's period in its own samples: the one the analysis measured,
// else the located arrival's, else the nominal one it stood in with.
std::optional<double> PeriodOf(const TracePick& pick) {
    // Frame samples times the stride are the trace's own samples: a period of 26 at stride 4 is
    // 104. The located period is used as it is.
    const bool measured = pick.periodSource != calfirst::PeriodSourceCode(calfirst::PeriodSource::kNominal);
    if (pick.period && measured) return static_cast<double>(*pick.period) * pick.stride;
    if (pick.located && pick.located->period > 0) return pick.located->period;
    if (pick.period) return static_cast<double>(*pick.period) * pick.stride;
    return std::nullopt;
}

}  // namespace

void CheckGatherTrend(const ReviewGather& gather, const std::vector<ReviewTrace>& traces,
                      const std::vector<ReviewedPick>& picks, std::vector<TraceChecks>& checks) {
    std::vector<std::size_t> members;
    bool timed = true;
    for (std::size_t k = 0; k < gather.ids.size(); ++k) {
        const std::size_t id = gather.ids[k];
        // Cleared before the tests below, so that a pick since marked bad does not keep its old
        // departure.
        checks[id].trend.reset();
        checks[id].trendIndex.reset();
        const ReviewedPick& pick = picks[id];
        if (!gather.places[k] || !traces[id].error.empty() || pick.status == PickStatus::kBad || !pick.onsetIndex) {
            continue;
        }
        // A position in the gather, not a trace id. One member without an onset time puts the
        // whole gather in samples, as two units cannot share a trend.
        members.push_back(k);
        timed = timed && pick.onsetTime.has_value();
    }
    std::vector<double> periods(members.size());
    std::vector<double> known;
    for (std::size_t m = 0; m < members.size(); ++m) {
        const ReviewTrace& trace = traces[gather.ids[members[m]]];
        const double unit = timed ? *trace.input.sampleInterval : 1.0;
        periods[m] = PeriodOf(trace.pick).value_or(0.0) * unit;
        if (periods[m] > 0) known.push_back(periods[m]);
    }
    // Sorted for its middle element, which stands in for an unknown period: of 20, 22, 30 and 40
    // it is 30. With none known, the nominal period is scaled to the trace instead.
    std::sort(known.begin(), known.end());
    std::vector<TrendPoint> points;
    for (std::size_t m = 0; m < members.size(); ++m) {
        const std::size_t id = gather.ids[members[m]];
        const ReviewTrace& trace = traces[id];
        double period = periods[m];
        if (period <= 0) {
            period = known.empty() ? kNominalPeriod * trace.pick.stride * (timed ? *trace.input.sampleInterval : 1.0)
                                   : known[known.size() / 2];
        }
        const double onset = timed ? *picks[id].onsetTime : static_cast<double>(*picks[id].onsetIndex);
        points.push_back({*gather.places[members[m]], onset, period});
    }
    const std::vector<std::optional<TrendDeparture>> found = FindTrendDepartures(points);
    for (std::size_t m = 0; m < members.size(); ++m) {
        if (!found[m]) continue;
        const std::size_t id = gather.ids[members[m]];
        const Int16Trace& input = traces[id].input;
        checks[id].trend = found[m];
        // An onset expected at 0.130 s, with a delay of 0.010 s and an interval of 0.001 s, is
        // sample 120.
        checks[id].trendIndex = timed ? (found[m]->expected - input.delay) / *input.sampleInterval : found[m]->expected;
    }
}

SurveyCheck::SurveyCheck(const std::vector<ReviewTrace>& traces) {
    const bool anyRay = std::any_of(traces.begin(), traces.end(), [](const ReviewTrace& t) {
        return t.geometry.source.Known() && t.geometry.receiver.Known();
    });
    if (!anyRay) return;
    std::map<std::string, std::size_t> fileIndex;
    for (std::size_t id = 0; id < traces.size(); ++id) {
        const ReviewTrace& trace = traces[id];
        const auto [at, added] = fileIndex.emplace(trace.file, files_.size());
        if (added) {
            files_.emplace_back();
            files_.back().path = trace.file;
            files_.back().reviewed = true;
            ids_.emplace_back();
        }
        FileOutcome& file = files_[at->second];
        // Slots follow the trace numbers, so traces 0 and 2 leave an empty slot 1, whose id
        // becomes traces.size(), one past the last real id.
        if (file.traces.size() <= trace.trace) file.traces.resize(trace.trace + 1);
        TraceOutcome& outcome = file.traces[trace.trace];
        outcome.input.sampleInterval = trace.input.sampleInterval;
        outcome.input.delay = trace.input.delay;
        outcome.input.scale = trace.input.scale;
        outcome.pick = trace.pick;
        outcome.error = trace.error;
        outcome.geometry = trace.geometry;
        std::vector<std::size_t>& ids = ids_[at->second];
        if (ids.size() <= trace.trace) ids.resize(trace.trace + 1, traces.size());
        ids[trace.trace] = id;
    }
    // Numbers that no trace of the run has stand for no trace.
    for (std::size_t f = 0; f < files_.size(); ++f) {
        for (std::size_t t = 0; t < ids_[f].size(); ++t) {
            // Run indexes checks by the ids of the times it gets back, so an empty slot must yield
            // no time; the error marks it.
            if (ids_[f][t] == traces.size()) files_[f].traces[t].error = "not in this run";
        }
    }
}

void SurveyCheck::Run(const std::vector<ReviewedPick>& picks, std::vector<TraceChecks>& checks) {
    if (files_.empty()) return;
    std::vector<TravelTime> times;
    std::vector<std::size_t> timeIds;
    for (std::size_t f = 0; f < files_.size(); ++f) {
        for (std::size_t t = 0; t < files_[f].traces.size(); ++t) {
            if (ids_[f][t] < picks.size()) files_[f].traces[t].reviewed = picks[ids_[f][t]];
        }
        for (TravelTime& time : TravelTimes(files_[f], TravelTimeOptions{})) {
            // Both lists grow together, and CheckSurvey must keep the order of times, as the
            // warnings are handed back by position.
            timeIds.push_back(ids_[f][time.trace]);
            times.push_back(std::move(time));
        }
    }
    // Cleared for the whole run, since a trace that no longer gives a time would otherwise keep
    // its last warnings.
    for (TraceChecks& c : checks) c.survey.clear();
    CheckSurvey(times, TravelTimeOptions{});
    for (std::size_t k = 0; k < times.size(); ++k) checks[timeIds[k]].survey = std::move(times[k].warnings);
}

}  // namespace calfirst_tool
