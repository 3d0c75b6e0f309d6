/*
 * Matches an analyst's rows to traces and settles which onset each trace reports. Rows are stored
 * and looked up by comparable path and trace number, and ReviewPick then weighs the row found
 * against the automatic pick. It takes a manual onset as it stands; OnsetOutsideTrace is the check
 * on its range.
 */
#include "picking/reviewed_pick.h"

#include <vector>

#include "picking/sample_time.h"

namespace calfirst_picking {

PickCorrections PickCorrections::Load(const std::string& path) {
    PickCorrections corrections;
    for (const PickRow& row : ReadPicksFile(path)) corrections.Add(row);
    return corrections;
}

// A later row for the same trace replaces the earlier one.
void PickCorrections::Add(const PickRow& row) { rows_[{ComparablePath(row.file), row.trace}] = row; }

// The pointer leads into the map, so it must not outlive this object.
const PickRow* PickCorrections::Find(const std::string& inputPath, std::size_t trace) const {
    const auto found = rows_.find({ComparablePath(inputPath), trace});
    return found == rows_.end() ? nullptr : &found->second;
}

std::optional<std::string> OnsetOutsideTrace(const PickRow& row, std::size_t sampleCount) {
    // The cast turns a negative onset into a huge number, so it is refused too. Of 1000 samples,
    // 999 passes and 1000 does not.
    if (row.source != PickSource::kManual || !row.onsetIndex ||
        static_cast<std::size_t>(*row.onsetIndex) < sampleCount) {
        return std::nullopt;
    }
    return "--picks: the manual onset " + std::to_string(*row.onsetIndex) + " lies outside the trace's " +
           std::to_string(sampleCount) + " samples";
}

ReviewedPick ReviewPick(const PickRow* row, const TracePick& automatic, std::optional<double> sampleInterval,
                        double delay) {
    ReviewedPick reviewed;
    // A manual row without an onset leaves the trace without one; the automatic pick does not step
    // in.
    if (row && row->source == PickSource::kManual) {
        reviewed.source = PickSource::kManual;
        reviewed.onsetIndex = row->onsetIndex;
    } else if (automatic.accepted) {
        for (const SlotPick& slot : automatic.slots) {
            // A slot 0 that --min-snr marked is no automatic pick.
            if (slot.slot == 0 && slot.verdict == "accepted") reviewed.onsetIndex = slot.onsetIndex;
        }
    }
    if (row) reviewed.status = row->status;
    if (reviewed.onsetIndex) reviewed.onsetTime = SampleTime(*reviewed.onsetIndex, sampleInterval, delay);
    return reviewed;
}

}  // namespace calfirst_picking
