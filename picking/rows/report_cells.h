// Pieces the three row formats share.
#ifndef CALFIRST_ROWS_REPORT_CELLS_H
#define CALFIRST_ROWS_REPORT_CELLS_H

#include <string>

#include "picking/outcome.h"
#include "picking/rows/report.h"

namespace calfirst_picking {

// The reported slot s, or null.
inline const SlotPick* FindSlot(const TracePick& pick, int s) {
    for (const SlotPick& slot : pick.slots) {
        if (slot.slot == s) return &slot;
    }
    return nullptr;
}

// The candidate found for slot s, reported or not, or null.
inline const CandidatePick* FindCandidate(const TracePick& pick, int s) {
    return s >= 0 && static_cast<std::size_t>(s) < pick.candidates.size() ? &pick.candidates[s] : nullptr;
}

std::string CsvRows(const FileOutcome& file);
std::string JsonLinesRows(const FileOutcome& file);
FileRows TableRows(const FileOutcome& file);

}  // namespace calfirst_picking

#endif
