#include "review/review_session.h"

#include <cmath>
#include <filesystem>
#include <utility>

#include "picking/number_text.h"
#include "picking/rows/report_cells.h"

namespace calfirst_tool {
namespace {

PickRow RowOf(const ReviewTrace& trace, const AnalystPick& analyst) {
    PickRow row;
    row.file = trace.file;
    row.trace = trace.trace;
    row.source = analyst.source;
    row.status = analyst.status;
    if (analyst.source == PickSource::kManual) row.onsetIndex = analyst.manualOnset;
    return row;
}

// A manual onset past the trace's end, which no run could have set here,
// counts as no row: the automatic pick, which the next save writes.
AnalystPick AnalystOf(const PickRow& row, const ReviewTrace& trace) {
    AnalystPick analyst;
    if (OnsetOutsideTrace(row, trace.input.samples.size())) return analyst;
    analyst.source = row.source;
    analyst.status = row.status;
    if (row.source == PickSource::kManual) analyst.manualOnset = row.onsetIndex.value_or(0);
    return analyst;
}

std::string TrendText(const TrendDeparture& trend) {
    return "off its gather's trend: " + SignificantText(std::fabs(trend.periods), 2) + " periods " +
           (trend.periods > 0 ? "later" : "earlier") + " than its neighbours";
}

}  // namespace

ReviewSession::ReviewSession(std::vector<ReviewFile> files, std::vector<ReviewTrace> traces, std::string picksPath,
                             const std::vector<PickRow>& existing, ProfileAxis axis)
    : files_(std::move(files)),
      picksPath_(std::move(picksPath)),
      axis_(axis),
      gathers_(GroupGathers(traces, axis)),
      gatherOf_(traces.size()),
      checks_(traces.size()) {
    traces_.reserve(traces.size());
    for (std::size_t g = 0; g < gathers_.size(); ++g) {
        for (std::size_t& id : gathers_[g].ids) {
            traces_.push_back(std::move(traces[id]));
            id = traces_.size() - 1;
            gatherOf_[id] = g;
        }
    }
    survey_ = SurveyCheck(traces_);
    for (std::size_t id = 0; id < traces_.size(); ++id) ids_[{ComparablePath(traces_[id].file), traces_[id].trace}] = id;
    for (const PickRow& row : existing) {
        const auto found = ids_.find({ComparablePath(row.file), row.trace});
        if (found == ids_.end()) continue;
        ReviewTrace& trace = traces_[found->second];
        if (const std::optional<std::string> outside = OnsetOutsideTrace(row, trace.input.samples.size())) {
            notes_.push_back(row.file + " trace " + std::to_string(row.trace) + ": " + *outside +
                             "; its automatic pick is shown, and a save replaces the row");
        }
        trace.analyst = AnalystOf(row, trace);
        trace.saved = trace.analyst;
    }
    Recheck(std::nullopt);
}

std::vector<ReviewedPick> ReviewSession::ReviewedPicks() const {
    std::vector<ReviewedPick> picks;
    picks.reserve(traces_.size());
    for (const ReviewTrace& trace : traces_) picks.push_back(Reviewed(trace, trace.analyst));
    return picks;
}

void ReviewSession::Recheck(std::optional<std::size_t> changed) {
    const std::vector<ReviewedPick> picks = ReviewedPicks();
    if (changed) {
        CheckGatherTrend(gathers_[gatherOf_[*changed]], traces_, picks, checks_);
    } else {
        for (const ReviewGather& gather : gathers_) CheckGatherTrend(gather, traces_, picks, checks_);
    }
    survey_.Run(picks, checks_);
}

Doubt ReviewSession::DoubtOf(std::size_t id, std::vector<std::string>* why) const {
    const ReviewTrace& trace = traces_[id];
    if (!trace.error.empty() || !(trace.analyst == AnalystPick{})) return Doubt::kNone;
    std::vector<std::string> reasons;
    const SlotPick* main = trace.pick.accepted ? FindSlot(trace.pick, 0) : nullptr;
    if (!main) reasons.push_back("rejected by the picker");
    if (main && main->grade == Grade::kPoor) reasons.push_back("graded poor");
    for (const calfirst_readers::Warning& w : trace.warnings) reasons.push_back("warning " + w.code);
    const TraceChecks& checks = checks_[id];
    if (checks.trend && checks.trend->outlier) reasons.push_back(TrendText(*checks.trend));
    for (const calfirst_readers::Warning& w : checks.survey) reasons.push_back("survey check " + w.code);
    Doubt doubt = reasons.empty() ? Doubt::kNone : Doubt::kCheck;
    if (reasons.empty() && main && main->grade == Grade::kFair) {
        reasons.push_back("graded fair");
        doubt = Doubt::kFair;
    }
    if (why) *why = std::move(reasons);
    return doubt;
}

DoubtCounts ReviewSession::Counts() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    DoubtCounts counts;
    for (std::size_t id = 0; id < traces_.size(); ++id) {
        const Doubt doubt = DoubtOf(id, nullptr);
        counts.check += doubt == Doubt::kCheck ? 1 : 0;
        counts.fair += doubt == Doubt::kFair ? 1 : 0;
        counts.offTrend += checks_[id].trend && checks_[id].trend->outlier ? 1 : 0;
        counts.survey += checks_[id].survey.empty() ? 0 : 1;
    }
    return counts;
}

std::vector<Doubt> ReviewSession::Doubts() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Doubt> doubts(traces_.size());
    for (std::size_t id = 0; id < traces_.size(); ++id) doubts[id] = DoubtOf(id, nullptr);
    return doubts;
}

ReviewSession::Snapshot ReviewSession::State(std::size_t id) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    const ReviewTrace& trace = traces_.at(id);
    Snapshot state{trace.analyst, trace.revision, !(trace.analyst == trace.saved), checks_[id], Doubt::kNone, {}};
    state.doubt = DoubtOf(id, &state.why);
    return state;
}

std::size_t ReviewSession::UnsavedCount() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    std::size_t count = 0;
    for (const ReviewTrace& trace : traces_) count += trace.analyst == trace.saved ? 0 : 1;
    return count;
}

ChangeOutcome ReviewSession::Change(std::size_t id, std::uint64_t revision, const PickChange& change) {
    if (id >= traces_.size()) return ChangeOutcome::kUnknownTrace;
    const std::lock_guard<std::mutex> lock(mutex_);
    ReviewTrace& trace = traces_[id];
    if (revision != trace.revision) return ChangeOutcome::kStale;
    if (!trace.error.empty()) return ChangeOutcome::kNoSamples;
    AnalystPick next = trace.analyst;
    switch (change.kind) {
        case PickChange::Kind::kManual:
            if (change.onsetIndex < 0 || static_cast<std::size_t>(change.onsetIndex) >= trace.input.samples.size()) {
                return ChangeOutcome::kOutOfRange;
            }
            next.source = PickSource::kManual;
            next.manualOnset = change.onsetIndex;
            next.status = PickStatus::kOk;
            break;
        case PickChange::Kind::kBad: next.status = PickStatus::kBad; break;
        case PickChange::Kind::kGood: next.status = PickStatus::kOk; break;
        case PickChange::Kind::kAutomatic: next = AnalystPick{}; break;
    }
    trace.analyst = next;
    ++trace.revision;
    Recheck(id);
    return ChangeOutcome::kDone;
}

SaveOutcome ReviewSession::Save() {
    // Held throughout, so that no change slips between the rows written and
    // the state marked saved.
    const std::lock_guard<std::mutex> lock(mutex_);
    const PicksFileLock fileLock(picksPath_);
    std::vector<PickRow> current;
    std::error_code missing;
    if (std::filesystem::exists(picksPath_, missing)) current = ReadPicksFile(picksPath_);
    // Each trace's pick as the file holds it now (none: the automatic one),
    // and the rows of other inputs.
    std::vector<AnalystPick> there(traces_.size());
    std::vector<PickRow> others;
    for (const PickRow& row : current) {
        const auto found = ids_.find({ComparablePath(row.file), row.trace});
        if (found == ids_.end()) {
            others.push_back(row);
        } else {
            there[found->second] = AnalystOf(row, traces_[found->second]);
        }
    }
    SaveOutcome outcome;
    std::vector<AnalystPick> next(traces_.size());
    for (std::size_t id = 0; id < traces_.size(); ++id) {
        const ReviewTrace& trace = traces_[id];
        if (there[id] == trace.saved || there[id] == trace.analyst) {
            next[id] = trace.analyst;
        } else if (trace.analyst == trace.saved) {
            next[id] = there[id];
        } else {
            outcome.conflicts.push_back(id);
        }
    }
    if (!outcome.conflicts.empty()) {
        for (const std::size_t id : outcome.conflicts) traces_[id].saved = there[id];
        return outcome;
    }
    std::vector<PickRow> rows;
    rows.reserve(traces_.size() + others.size());
    for (std::size_t id = 0; id < traces_.size(); ++id) {
        PickRow row = RowOf(traces_[id], next[id]);
        const ReviewedPick reviewed = Reviewed(traces_[id], next[id]);
        row.onsetIndex = reviewed.onsetIndex;
        row.onsetTime = reviewed.onsetTime;
        rows.push_back(row);
    }
    rows.insert(rows.end(), others.begin(), others.end());
    WritePicksFile(picksPath_, rows);
    for (std::size_t id = 0; id < traces_.size(); ++id) {
        ReviewTrace& trace = traces_[id];
        if (!(next[id] == trace.analyst)) {
            trace.analyst = next[id];
            ++trace.revision;  // a tab that still shows the old pick is told
            ++outcome.adopted;
        }
        trace.saved = next[id];
    }
    // Picks taken from another run move the trends and the survey checks.
    if (outcome.adopted > 0) Recheck(std::nullopt);
    outcome.rows = rows.size();
    return outcome;
}

ReviewedPick ReviewSession::Reviewed(const ReviewTrace& trace, const AnalystPick& analyst) const {
    const PickRow row = RowOf(trace, analyst);
    return ReviewPick(&row, trace.pick, trace.input.sampleInterval, trace.input.delay);
}

}  // namespace calfirst_tool
