#include "picking/csv_cells.h"
#include "picking/number_text.h"
#include "picking/rows/report.h"
#include "picking/rows/report_cells.h"

namespace calfirst_picking {
namespace {

constexpr int kSlots = 3;
constexpr int kColumnsBeforeSlots = 8;
constexpr int kSlotColumns = 9;

template <typename T>
std::string OrEmpty(const std::optional<T>& value) {
    return value ? ShortestText(*value) : std::string();
}

std::string Warnings(const std::vector<Warning>& warnings) {
    std::string text;
    for (const Warning& w : warnings) text += (text.empty() ? "" : "; ") + w.code + ": " + w.message;
    return text;
}

// The positions and the offset, each empty where unknown.
std::string GeometryCells(const calfirst_readers::Geometry& g) {
    std::string out;
    for (const std::optional<double>* value : {&g.source.x, &g.source.y, &g.source.z, &g.receiver.x, &g.receiver.y,
                                               &g.receiver.z, &g.offset}) {
        out += ',' + OrEmpty(*value);
    }
    return out;
}

// With --picks: the reviewed onset, its time and its source.
std::string PickCells(const TraceOutcome& trace) {
    if (!trace.reviewed) return ",,,";
    const std::optional<std::int32_t>& onset = trace.reviewed->onsetIndex;
    return ',' + (onset ? std::to_string(*onset) : std::string()) + ',' + OrEmpty(trace.reviewed->onsetTime) + ',' +
           SourceName(trace.reviewed->source);
}

void TraceLine(const std::string& path, std::size_t t, const TraceOutcome& trace, bool picks, std::string& out) {
    out += CsvQuoted(path) + ',' + std::to_string(t) + ',';
    if (!trace.error.empty()) {
        out += std::string(kColumnsBeforeSlots - 3 + kSlotColumns * kSlots, ',') + ',' + CsvQuoted(trace.error) + ',' +
               CsvQuoted(Warnings(trace.warnings)) + GeometryCells(trace.geometry) + (picks ? ",,," : "") + '\n';
        return;
    }
    out += std::to_string(trace.sampleCount) + ',' + (trace.pick.accepted ? "true" : "false") + ',' +
           (trace.pick.period ? std::to_string(*trace.pick.period) : std::string()) + ',' +
           trace.pick.periodSource + ',' + ShortestText(trace.input.scale) + ',' + OrEmpty(trace.input.sampleInterval);
    for (int s = 0; s < kSlots; ++s) {
        const SlotPick* slot = FindSlot(trace.pick, s);
        if (slot) {
            out += ',' + std::to_string(slot->onsetIndex) + ',' + std::to_string(slot->peakIndex) + ',' +
                   ShortestText(slot->peakLevel) + ',' + ShortestText(slot->featureWidth) + ',' +
                   OrEmpty(slot->onsetTime) + ',' + OrEmpty(slot->frequency) + ',' + OrEmpty(slot->snrDb);
        } else {
            out += ",,,,,,,";
        }
        // Every candidate found says what became of it, reported or not.
        const CandidatePick* candidate = FindCandidate(trace.pick, s);
        out += ',' + (candidate ? candidate->verdict : std::string()) + ',' +
               (candidate ? CsvQuoted(candidate->reason) : std::string());
    }
    out += ",," + CsvQuoted(Warnings(trace.warnings)) + GeometryCells(trace.geometry) + (picks ? PickCells(trace) : "") +
           '\n';
}

}  // namespace

std::string CsvHeader(bool picks) {
    std::string out = "file,trace,samples,accepted,period,period_source,scale,dt";
    for (int s = 0; s < kSlots; ++s) {
        const std::string n = std::to_string(s);
        out += ",onset_index_" + n + ",peak_index_" + n + ",peak_level_" + n + ",feature_width_" + n +
               ",onset_time_" + n + ",frequency_" + n + ",snr_db_" + n + ",verdict_" + n + ",reason_" + n;
    }
    return out + ",error,warnings,source_x,source_y,source_z,receiver_x,receiver_y,receiver_z,offset" +
           (picks ? ",pick_onset_index,pick_onset_time,pick_source" : "") + '\n';
}

std::string CsvRows(const FileOutcome& file) {
    std::string out;
    if (!file.error.empty()) {
        return CsvQuoted(file.path) + std::string(kColumnsBeforeSlots - 1 + kSlotColumns * kSlots, ',') + ',' +
               CsvQuoted(file.error) + ",,,,,,,," + (file.reviewed ? ",,," : "") + '\n';
    }
    for (std::size_t t = 0; t < file.traces.size(); ++t) {
        if (!MarkedBad(file.traces[t])) TraceLine(file.path, t, file.traces[t], file.reviewed, out);
    }
    return out;
}

}  // namespace calfirst_picking
