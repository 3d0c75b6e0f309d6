// What one review run holds: every trace with its automatic pick, the
// analyst's changes to it, and what the picks file last received.
#ifndef CALFIRST_TOOL_REVIEW_REVIEW_SESSION_H
#define CALFIRST_TOOL_REVIEW_REVIEW_SESSION_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "picking/int16_fit.h"
#include "picking/pick.h"
#include "picking/picks_file.h"
#include "picking/plots/profile_plot.h"
#include "picking/reviewed_pick.h"
#include "review/review_checks.h"
#include "review/review_gathers.h"

namespace calfirst_tool {

using namespace calfirst_picking;

struct AnalystPick {
    PickSource source = PickSource::kAutomatic;
    std::int32_t manualOnset = 0;  // only with a manual source
    PickStatus status = PickStatus::kOk;
    bool operator==(const AnalystPick& other) const {
        return source == other.source && status == other.status &&
               (source == PickSource::kAutomatic || manualOnset == other.manualOnset);
    }
};

struct ReviewTrace {
    std::string file;  // as the run named it
    std::size_t trace = 0;
    std::string error;  // set when the trace could not be read or fitted into int16; no samples then
    std::vector<calfirst_readers::Warning> warnings;
    calfirst_readers::Geometry geometry;
    Int16Trace input;
    TracePick pick;
    AnalystPick analyst;
    AnalystPick saved;           // what the picks file holds
    std::uint64_t revision = 0;  // counts the analyst's changes
};

struct ReviewFile {
    std::string path;
    std::string error;  // set when the file could not be read
};

struct PickChange {
    enum class Kind { kManual, kBad, kGood, kAutomatic } kind = Kind::kAutomatic;
    std::int32_t onsetIndex = 0;  // kManual only
};

enum class ChangeOutcome { kDone, kStale, kUnknownTrace, kOutOfRange, kNoSamples };

struct SaveOutcome {
    std::size_t rows = 0;     // written
    std::size_t adopted = 0;  // picks another run saved meanwhile, taken here
    // Traces changed both here and, since this run last read or wrote the
    // file, there: nothing is written, and the next save replaces theirs.
    std::vector<std::size_t> conflicts;
};

// How much a trace's pick needs the analyst's eye, where nobody has set it
// by hand or marked it bad: first those rejected, graded poor, warned of,
// off their gather's trend or warned of by the survey checks; then the
// fair ones.
enum class Doubt { kNone, kFair, kCheck };

struct DoubtCounts {
    std::size_t check = 0, fair = 0;
    std::size_t offTrend = 0, survey = 0;  // picks marked so, however they were set
};

// Safe to use from several threads at once.
class ReviewSession {
public:
    // `existing`: the picks file's rows when it is there already. The
    // traces are numbered anew in the order of the section: gather by
    // gather, each along `axis`, so that a gather's are one stretch of ids.
    ReviewSession(std::vector<ReviewFile> files, std::vector<ReviewTrace> traces, std::string picksPath,
                  const std::vector<PickRow>& existing, ProfileAxis axis = ProfileAxis::kOrder);

    const std::vector<ReviewFile>& files() const { return files_; }
    // What the picks file held that the session could not take, for
    // standard error.
    const std::vector<std::string>& notes() const { return notes_; }
    const std::string& picksPath() const { return picksPath_; }
    std::size_t size() const { return traces_.size(); }
    ProfileAxis axis() const { return axis_; }
    const std::vector<ReviewGather>& gathers() const { return gathers_; }
    std::size_t GatherOf(std::size_t id) const { return gatherOf_.at(id); }

    // The trace's samples and automatic pick never change; the analyst part
    // is copied under the lock.
    const ReviewTrace* Find(std::size_t id) const { return id < traces_.size() ? &traces_[id] : nullptr; }
    struct Snapshot {
        AnalystPick analyst;
        std::uint64_t revision = 0;
        bool unsaved = false;
        TraceChecks checks;
        Doubt doubt = Doubt::kNone;
        std::vector<std::string> why;
    };
    Snapshot State(std::size_t id) const;
    std::size_t UnsavedCount() const;
    DoubtCounts Counts() const;
    // Every trace's, by id.
    std::vector<Doubt> Doubts() const;

    // Applies the change only when `revision` is the trace's current one.
    ChangeOutcome Change(std::size_t id, std::uint64_t revision, const PickChange& change);

    // Writes every trace's pick, under the file's lock and merged with what
    // the file holds now: rows of traces outside this run are kept as they
    // are there, and a trace that another run saved meanwhile and this one
    // left alone takes that run's pick. The changes count as saved only once
    // the file is whole on disk. Throws PicksFileError.
    SaveOutcome Save();

    // The reviewed pick of a trace, as `--picks` would report it.
    ReviewedPick Reviewed(const ReviewTrace& trace, const AnalystPick& analyst) const;

private:
    // Under the lock: the changed trace's gather's trend (every gather's
    // without one) and the survey checks again.
    void Recheck(std::optional<std::size_t> changed);
    std::vector<ReviewedPick> ReviewedPicks() const;
    Doubt DoubtOf(std::size_t id, std::vector<std::string>* why) const;

    std::vector<std::string> notes_;
    std::vector<ReviewFile> files_;
    std::vector<ReviewTrace> traces_;
    std::string picksPath_;
    std::map<std::pair<std::string, std::size_t>, std::size_t> ids_;  // by comparable path and trace
    ProfileAxis axis_;
    std::vector<ReviewGather> gathers_;
    std::vector<std::size_t> gatherOf_;  // by id
    SurveyCheck survey_;
    std::vector<TraceChecks> checks_;    // by id; under the lock
    mutable std::mutex mutex_;
};

}  // namespace calfirst_tool

#endif
