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
#include "picking/reviewed_pick.h"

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

// Safe to use from several threads at once.
class ReviewSession {
public:
    // `existing`: the picks file's rows when it is there already.
    ReviewSession(std::vector<ReviewFile> files, std::vector<ReviewTrace> traces, std::string picksPath,
                  const std::vector<PickRow>& existing);

    const std::vector<ReviewFile>& files() const { return files_; }
    const std::string& picksPath() const { return picksPath_; }
    std::size_t size() const { return traces_.size(); }

    // The trace's samples and automatic pick never change; the analyst part
    // is copied under the lock.
    const ReviewTrace* Find(std::size_t id) const { return id < traces_.size() ? &traces_[id] : nullptr; }
    struct Snapshot {
        AnalystPick analyst;
        std::uint64_t revision = 0;
        bool unsaved = false;
    };
    Snapshot State(std::size_t id) const;
    std::size_t UnsavedCount() const;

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
    std::vector<ReviewFile> files_;
    std::vector<ReviewTrace> traces_;
    std::string picksPath_;
    std::map<std::pair<std::string, std::size_t>, std::size_t> ids_;  // by comparable path and trace
    mutable std::mutex mutex_;
};

}  // namespace calfirst_tool

#endif
