/*
 * Makes the cells of the aligned table and, once the whole run is known, lays them out as lines.
 * TraceCells and TableHeader fill the same fixed column positions, whether or not a column will be
 * shown; TableRows records what its rows need in the layout. ShownColumns turns the merged layout
 * into column numbers, and TableLine pads and joins those cells. Each row ends with its note, and
 * a row may have fewer cells than the header.
 */
#include <algorithm>

#include "picking/number_text.h"
#include "picking/rows/report.h"
#include "picking/rows/report_cells.h"

namespace calfirst_picking {
namespace {

// These positions must match the order in which TraceCells and TableHeader add their cells. Slot
// groups start at 8, 17 and 26, and the pick columns at 8 + 9 * 3 = 35.
constexpr int kSlots = 3;
constexpr std::size_t kSlotColumns = 9;
constexpr std::size_t kFirstSlotColumn = 8;
constexpr std::size_t kFirstPickColumn = kFirstSlotColumn + kSlotColumns * kSlots;

template <typename T>
std::string OrDash(const std::optional<T>& value, int digits) {
    return value ? SignificantText(*value, digits) : "-";
}

std::string Note(const std::string& error, const std::vector<Warning>& warnings) {
    // Parts are joined by "; ", as in "error: E; warning C: M"; with neither error nor warnings
    // the note is empty.
    std::string note = error.empty() ? std::string() : "error: " + error;
    for (const Warning& w : warnings) note += (note.empty() ? "" : "; ") + ("warning " + w.code + ": " + w.message);
    return note;
}

// Why a trace was rejected, and which picks --min-snr marked.
std::string Why(const TracePick& pick) {
    // For an accepted trace pick.why is left out, but its slots with another verdict are still
    // listed.
    std::string why = pick.accepted ? std::string() : pick.why;
    for (const SlotPick& slot : pick.slots) {
        if (slot.verdict == "accepted") continue;
        why += (why.empty() ? "" : "; ") + ("slot " + std::to_string(slot.slot) + " " + slot.reason);
    }
    return why;
}

std::vector<std::string> TraceCells(const std::string& path, std::size_t t, const TraceOutcome& trace) {
    // Only three cells, so TableLine puts the note right after the trace number.
    if (!trace.error.empty()) return {path, std::to_string(t), Note(trace.error, trace.warnings)};
    std::vector<std::string> row = {path,
                                    std::to_string(t),
                                    std::to_string(trace.sampleCount),
                                    trace.pick.accepted ? "accepted" : "rejected",
                                    trace.pick.period ? std::to_string(*trace.pick.period) : "-",
                                    trace.pick.periodSource.empty() ? "-" : trace.pick.periodSource,
                                    SignificantText(trace.input.scale, 6),
                                    OrDash(trace.input.sampleInterval, 6)};
    // A slot that was not reported still adds nine dashes, otherwise the cells after it would move
    // into the wrong columns.
    for (int s = 0; s < kSlots; ++s) {
        const SlotPick* slot = FindSlot(trace.pick, s);
        row.push_back(slot ? std::to_string(slot->onsetIndex) : "-");
        row.push_back(slot ? std::to_string(slot->peakIndex) : "-");
        row.push_back(slot ? SignificantText(slot->peakLevel, 6) : "-");
        row.push_back(slot ? SignificantText(slot->featureWidth, 5) : "-");
        row.push_back(slot ? OrDash(slot->snrDb, 3) : "-");
        row.push_back(slot ? GradeName(slot->grade) : "-");
        row.push_back(slot ? SignificantText(slot->uncertainty, 3) : "-");
        row.push_back(slot ? OrDash(slot->onsetTime, 6) : "-");
        row.push_back(slot ? OrDash(slot->frequency, 5) : "-");
    }
    // Without a review the row ends at column 34 and its note follows there, even when other rows
    // show pick columns.
    if (trace.reviewed) {
        row.push_back(trace.reviewed->onsetIndex ? std::to_string(*trace.reviewed->onsetIndex) : "-");
        row.push_back(OrDash(trace.reviewed->onsetTime, 6));
        row.push_back(SourceName(trace.reviewed->source));
    }
    std::string note = Why(trace.pick);
    const auto add = [&note](const std::string& part) { note += (note.empty() || part.empty() ? "" : "; ") + part; };
    // The end is exclusive, the text inclusive: first 100 and end 500 read "window 100-499".
    if (trace.pick.windowSource != kWholeTrace) {
        add("window " + std::to_string(trace.pick.first) + "-" + std::to_string(trace.pick.end - 1) + " (" +
            trace.pick.windowSource + ")");
    }
    add(Note({}, trace.warnings));
    row.push_back(note);
    return row;
}

}  // namespace

FileRows TableRows(const FileOutcome& file) {
    FileRows rows;
    if (!file.error.empty()) {
        rows.table.push_back({file.path, Note(file.error, {})});
        return rows;
    }
    for (std::size_t t = 0; t < file.traces.size(); ++t) {
        const TraceOutcome& trace = file.traces[t];
        if (MarkedBad(trace)) continue;
        rows.layout.times = rows.layout.times || trace.input.sampleInterval.has_value();
        rows.layout.picks = rows.layout.picks || trace.reviewed.has_value();
        // The highest slot number decides, not the count: a trace with only slot 2 needs three
        // groups, and slots 0 and 1 show dashes.
        for (const SlotPick& slot : trace.pick.slots) rows.layout.slots = std::max(rows.layout.slots, slot.slot + 1);
        rows.table.push_back(TraceCells(file.path, t, trace));
    }
    return rows;
}

std::vector<std::string> TableHeader() {
    // All columns are named, as the header is stored before the layout is known; ShownColumns
    // later picks from them.
    std::vector<std::string> row = {"file", "trace", "samples", "result", "period", "from", "scale", "dt_s"};
    for (int s = 0; s < kSlots; ++s) {
        const std::string suffix = s == 0 ? "" : "[" + std::to_string(s) + "]";
        for (const char* name : {"onset", "peak", "level", "width", "snr_dB", "grade", "sigma", "onset_s", "freq_Hz"}) {
            row.push_back(name + suffix);
        }
    }
    for (const char* name : {"pick", "pick_s", "source"}) row.push_back(name);
    // TableLine takes the last cell as the note, so without this empty one "source" would be taken
    // for it.
    row.emplace_back();  // no note
    return row;
}

std::vector<std::size_t> ShownColumns(const TableLayout& layout) {
    std::vector<std::size_t> shown = {0, 1, 2, 3, 4, 5, 6};
    if (layout.times) shown.push_back(7);
    for (std::size_t s = 0; s < static_cast<std::size_t>(layout.slots); ++s) {
        const std::size_t first = kFirstSlotColumn + kSlotColumns * s;
        // The two time columns, onset_s and freq_Hz, come last in a group, so leaving them out
        // just shortens the range: without times, slot 1 shows columns 17 to 23.
        for (std::size_t c = first; c < first + (layout.times ? 9 : 7); ++c) shown.push_back(c);
    }
    if (layout.picks) {
        shown.push_back(kFirstPickColumn);
        if (layout.times) shown.push_back(kFirstPickColumn + 1);
        shown.push_back(kFirstPickColumn + 2);
    }
    return shown;
}

std::string TableLine(const std::vector<std::string>& row, const std::vector<std::size_t>& shown,
                      const std::vector<std::size_t>& widths) {
    std::string line;
    // The row needs at least its note cell, or this subtraction wraps around.
    const std::size_t cells = row.size() - 1;  // the note is last
    // The shown columns are in ascending order, so the loop can stop at the first one the row
    // lacks.
    for (std::size_t k = 0; k < shown.size() && shown[k] < cells; ++k) {
        const std::size_t c = shown[k];
        // The widths must come from rows that include this one, as they do in TableStore; a cell
        // wider than its column would make the difference wrap around.
        const std::string pad(widths[c] - row[c].size(), ' ');
        if (k > 0) line += "  ";
        // The file name reads best flush left, numbers flush right.
        line += c == 0 || c == 3 || c == 5 ? row[c] + pad : pad + row[c];
    }
    if (!row.back().empty()) line += "  " + row.back();
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line + '\n';
}

}  // namespace calfirst_picking
