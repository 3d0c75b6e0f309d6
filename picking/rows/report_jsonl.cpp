/*
 * Builds one JSON object per trace and appends each as a line of text. The objects keep their keys
 * in the order they are inserted, so the order of the statements in TraceRow is the order in the
 * output. A value that is absent is mostly written as null rather than left out, so rows of traces
 * that were read share their keys, apart from the optional "pick".
 */
#include "picking/number_text.h"
#include "picking/rows/json_cells.h"
#include "picking/rows/report.h"
#include "picking/rows/report_cells.h"

namespace calfirst_picking {
namespace {

Json Headers(const std::vector<std::pair<std::string, std::string>>& headers) {
    Json object = Json::object();
    // A name that occurs twice keeps its first place but takes the last value, as assignment
    // replaces the earlier one.
    for (const auto& [name, value] : headers) object[name] = value;
    return object;
}

Json PositionOf(const calfirst_readers::Position& p) {
    return {{"x", OrNull(p.x)}, {"y", OrNull(p.y)}, {"z", OrNull(p.z)}};
}

Json GeometryOf(const calfirst_readers::Geometry& g) {
    return {{"source", PositionOf(g.source)}, {"receiver", PositionOf(g.receiver)}, {"offset", OrNull(g.offset)}};
}

Json TraceRow(const FileOutcome& file, std::size_t t) {
    const TraceOutcome& trace = file.traces[t];
    if (!trace.error.empty()) {
        // A trace with an error gets this short form, with no pick, window or geometry keys; a
        // reader should look for "error" before the others.
        return {{"file", file.path}, {"trace", t}, {"error", trace.error}, {"warnings", WarningsJson(trace.warnings)}};
    }
    // Made an array from the start, so a trace without slots gives [] and not null.
    Json slots = Json::array();
    for (const SlotPick& slot : trace.pick.slots) {
        Json entry = SlotRecordJson(slot);
        entry["onsetTime"] = OrNull(slot.onsetTime);
        entry["frequency"] = OrNull(slot.frequency);
        entry["snrDb"] = OrNull(slot.snrDb);
        entry["grade"] = GradeName(slot.grade);
        entry["uncertainty"] = slot.uncertainty;
        entry["uncertaintyTime"] = OrNull(slot.uncertaintyTime);
        entry["verdict"] = slot.verdict;
        slots.push_back(std::move(entry));
    }
    Json candidates = Json::array();
    for (const CandidatePick& c : trace.pick.candidates) {
        candidates.push_back(
            {{"peakIndex", c.peakIndex}, {"changeIndex", c.changeIndex}, {"verdict", c.verdict}, {"reason", c.reason}});
    }
    Json row = {{"file", file.path},
                {"trace", t},
                {"samples", trace.sampleCount},
                {"accepted", trace.pick.accepted},
                {"period", OrNull(trace.pick.period)},
                {"periodSource", trace.pick.periodSource},
                {"scale", trace.input.scale},
                {"dt", OrNull(trace.input.sampleInterval)},
                {"slots", slots},
                {"candidates", candidates},
                {"window", WindowJson(trace.pick)},
                {"interior", InteriorJson(trace.pick, trace.input)},
                {"warnings", WarningsJson(trace.warnings)},
                {"headers", Headers(trace.headers)},
                {"geometry", GeometryOf(trace.geometry)}};
    const std::optional<std::int64_t> utc = OnsetUtc(trace);
    // Not OrNull, which would write the bare integer instead of the formatted time.
    row["onsetUtc"] = utc ? Json(UtcText(*utc)) : Json(nullptr);
    // The key is present only for a reviewed trace; its index and time may still be null.
    if (trace.reviewed) {
        row["pick"] = {{"source", SourceName(trace.reviewed->source)},
                       {"onsetIndex", OrNull(trace.reviewed->onsetIndex)},
                       {"onsetTime", OrNull(trace.reviewed->onsetTime)}};
    }
    return row;
}

void Line(const Json& row, std::string& out) {
    // The dump has no line breaks of its own and escapes those inside strings, so the newline
    // added next is the only one in the row.
    out += JsonText(row);
    out += '\n';
}

}  // namespace

std::string JsonLinesRows(const FileOutcome& file) {
    std::string out;
    if (!file.error.empty()) {
        // A failed file has no "trace" key, which sets its line apart from that of a failed trace.
        Line({{"file", file.path}, {"error", file.error}}, out);
        return out;
    }
    for (std::size_t t = 0; t < file.traces.size(); ++t) {
        if (!MarkedBad(file.traces[t])) Line(TraceRow(file, t), out);
    }
    return out;
}

}  // namespace calfirst_picking
