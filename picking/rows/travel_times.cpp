#include "picking/rows/travel_times.h"

#include <algorithm>
#include <array>
#include <map>

#include "picking/csv_cells.h"
#include "picking/number_text.h"
#include "picking/sample_time.h"

namespace calfirst_picking {
namespace {

using calfirst_readers::Position;

enum class Refusal { kNone, kNoPick, kNoInterval, kNoPosition };

Refusal Classify(const TraceOutcome& trace, ReviewedPick& pick) {
    if (!trace.error.empty() || MarkedBad(trace)) return Refusal::kNoPick;
    pick = UsedPick(trace);
    if (!pick.onsetIndex) return Refusal::kNoPick;
    if (!pick.onsetTime) return Refusal::kNoInterval;
    if (!trace.geometry.source.Known() || !trace.geometry.receiver.Known()) return Refusal::kNoPosition;
    return Refusal::kNone;
}

// "trace 3" or "traces 0, 2, 5".
std::string TraceList(const std::vector<std::size_t>& traces) {
    std::string text = traces.size() == 1 ? "trace " : "traces ";
    for (std::size_t k = 0; k < traces.size(); ++k) text += (k ? ", " : "") + std::to_string(traces[k]);
    return text;
}

std::string Cell(const std::optional<double>& value) { return value ? ShortestText(*value) : std::string(); }

// -0 is written as 0.
std::string Coordinate(const std::optional<double>& value) { return ShortestText(value.value_or(0.0) + 0.0); }

// Grades run from good (0) to poor: below means a larger number.
bool Below(const TravelTime& time, std::optional<Grade> minGrade) {
    return minGrade && time.grade && static_cast<int>(*time.grade) > static_cast<int>(*minGrade);
}

std::vector<TravelTime> AllTravelTimes(const FileOutcome& file) {
    std::vector<TravelTime> times;
    for (std::size_t t = 0; t < file.traces.size(); ++t) {
        ReviewedPick pick;
        if (Classify(file.traces[t], pick) != Refusal::kNone) continue;
        TravelTime time{t, file.traces[t].geometry, *pick.onsetTime, pick.source, std::nullopt, std::nullopt,
                        OnsetUtc(file.traces[t])};
        for (const SlotPick& slot : file.traces[t].pick.slots) {
            if (pick.source == PickSource::kAutomatic && slot.slot == 0) {
                time.snrDb = slot.snrDb;
                time.grade = slot.grade;
            }
        }
        times.push_back(time);
    }
    return times;
}

using SensorKey = std::array<double, 3>;

SensorKey KeyOf(const Position& p) { return SensorKey{p.x.value_or(0.0), p.y.value_or(0.0), p.z.value_or(0.0)}; }

// The sensors of the times, unique by position, in order of x, y and z.
std::map<SensorKey, std::size_t> Sensors(const std::vector<TravelTime>& times) {
    std::map<SensorKey, std::size_t> sensors;
    for (const TravelTime& time : times) {
        sensors[KeyOf(time.geometry.source)] = 0;
        sensors[KeyOf(time.geometry.receiver)] = 0;
    }
    return sensors;
}

}  // namespace

std::vector<TravelTime> TravelTimes(const FileOutcome& file, std::optional<Grade> minGrade) {
    std::vector<TravelTime> times = AllTravelTimes(file);
    times.erase(std::remove_if(times.begin(), times.end(), [&](const TravelTime& t) { return Below(t, minGrade); }),
                times.end());
    return times;
}

std::size_t BelowGrade(const FileOutcome& file, Grade minGrade) {
    const std::vector<TravelTime> times = AllTravelTimes(file);
    return static_cast<std::size_t>(
        std::count_if(times.begin(), times.end(), [&](const TravelTime& t) { return Below(t, minGrade); }));
}

std::vector<std::string> RefusedTravelTimes(const FileOutcome& file) {
    std::vector<std::size_t> noInterval, noPosition;
    for (std::size_t t = 0; t < file.traces.size(); ++t) {
        ReviewedPick pick;
        const Refusal refusal = Classify(file.traces[t], pick);
        if (refusal == Refusal::kNoInterval) noInterval.push_back(t);
        if (refusal == Refusal::kNoPosition) noPosition.push_back(t);
    }
    std::vector<std::string> messages;
    if (!noPosition.empty()) {
        messages.push_back(TraceList(noPosition) +
                           ": no travel time without a source and a receiver position (give them with --geometry FILE)");
    }
    if (!noInterval.empty()) {
        messages.push_back(TraceList(noInterval) + ": no travel time without a sample interval (give one with --dt)");
    }
    return messages;
}

std::string TravelTimeHeader() {
    return "file,trace,source_x,source_y,source_z,receiver_x,receiver_y,receiver_z,offset,travel_time,pick_source,"
           "snr_db,grade,onset_utc\n";
}

std::string TravelTimeRows(const FileOutcome& file, std::optional<Grade> minGrade) {
    std::string out;
    for (const TravelTime& time : TravelTimes(file, minGrade)) {
        const calfirst_readers::Geometry& g = time.geometry;
        out += CsvQuoted(file.path) + ',' + std::to_string(time.trace);
        for (const std::optional<double>* value : {&g.source.x, &g.source.y, &g.source.z, &g.receiver.x,
                                                   &g.receiver.y, &g.receiver.z, &g.offset}) {
            out += ',' + Cell(*value);
        }
        out += ',' + ShortestText(time.seconds) + ',' + SourceName(time.source) + ',' + Cell(time.snrDb) + ',' +
               (time.grade ? GradeName(*time.grade) : "") + ',' + (time.onsetUtc ? UtcText(*time.onsetUtc) : "") +
               '\n';
    }
    return out;
}

std::optional<std::string> SensorsAtOnePoint(const std::vector<TravelTime>& times) {
    const std::map<SensorKey, std::size_t> sensors = Sensors(times);
    if (sensors.size() != 1) return std::nullopt;
    const SensorKey& at = sensors.begin()->first;
    return "sgt: every shot and geophone of the " + std::to_string(times.size()) + " travel time" +
           (times.size() == 1 ? "" : "s") + " lies at one point (" + Coordinate(at[0]) + " " + Coordinate(at[1]) +
           " " + Coordinate(at[2]) + "), so they place no ray: are the positions those of the survey?";
}

std::string SgtText(const std::vector<TravelTime>& times) {
    std::map<SensorKey, std::size_t> sensors = Sensors(times);
    std::string out = std::to_string(sensors.size()) + " # shot/geophone points\n#x y z\n";
    std::size_t number = 0;
    for (auto& [position, index] : sensors) {
        index = ++number;
        out += Coordinate(position[0]) + ' ' + Coordinate(position[1]) + ' ' + Coordinate(position[2]) + '\n';
    }
    out += std::to_string(times.size()) + " # measurements\n#s g t\n";
    for (const TravelTime& time : times) {
        out += std::to_string(sensors[KeyOf(time.geometry.source)]) + ' ' +
               std::to_string(sensors[KeyOf(time.geometry.receiver)]) + ' ' + ShortestText(time.seconds) + '\n';
    }
    return out;
}

}  // namespace calfirst_picking
