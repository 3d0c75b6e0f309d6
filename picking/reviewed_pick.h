// The --picks step: turns a trace's automatic pick into the one an analyst
// checked, for every output that reports or uses picks.
#ifndef CALFIRST_PICKING_REVIEWED_PICK_H
#define CALFIRST_PICKING_REVIEWED_PICK_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "picking/pick.h"
#include "picking/picks_file.h"

namespace calfirst_picking {

struct ReviewedPick {
    PickStatus status = PickStatus::kOk;  // bad: leave the trace out
    PickSource source = PickSource::kAutomatic;
    std::optional<std::int32_t> onsetIndex;  // none for a rejected trace nobody picked
    std::optional<double> onsetTime;         // seconds, delay included, when the interval is known
};

// The rows of a picks file, found by input path and trace number.
class PickCorrections {
public:
    PickCorrections() = default;
    // Throws PicksFileError.
    static PickCorrections Load(const std::string& path);
    void Add(const PickRow& row);
    // Nothing when the file has no row for the trace.
    const PickRow* Find(const std::string& inputPath, std::size_t trace) const;
    std::size_t size() const { return rows_.size(); }

private:
    std::map<std::pair<std::string, std::size_t>, PickRow> rows_;
};

// Why the row's manual onset cannot be the trace's, as the review page
// refuses it too: it lies past the trace's samples; nothing when it can.
std::optional<std::string> OnsetOutsideTrace(const PickRow& row, std::size_t sampleCount);

// The automatic pick is slot 0's onset when the picker accepted the trace.
// A manual row replaces the onset; a bad row marks the trace bad; an
// automatic row, or none, keeps the picker's. Times come from the trace's
// own interval and delay, never from the file.
ReviewedPick ReviewPick(const PickRow* row, const TracePick& automatic, std::optional<double> sampleInterval,
                        double delay);

}  // namespace calfirst_picking

#endif
