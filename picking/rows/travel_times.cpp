/*
 * Turns the traces of a file into travel times and writes these as CSV rows or as sgt text. One
 * classification decides which traces give a time, and both the list of times and the messages
 * about refused traces use it, so the two agree. The zero time is taken off while the times are
 * built, so whatever works on the list sees corrected seconds. For sgt, the distinct source and
 * receiver positions are collected and numbered, and the measurements refer to them by number.
 */
#include "picking/rows/travel_times.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include "picking/csv_cells.h"
#include "picking/number_text.h"
#include "picking/sample_time.h"

namespace calfirst_picking {
namespace {

using calfirst_readers::Position;

// Just the missing interval and the missing position lead to a message; a trace without a usable
// pick is passed over silently.
enum class Refusal { kNone, kNoPick, kNoInterval, kNoPosition };

// The first reason found wins, so a trace that lacks both interval and positions is refused for
// its interval. Only after kNone are the index and the time in pick both sure to be set, and
// callers read them unchecked.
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
std::string Coordinate(double value) { return ShortestText(value + 0.0); }

// Sensors whose horizontal positions lie on one line, within a centimetre:
// the distance along that line from its point nearest the origin.
constexpr double kPlaneTolerance = 0.01;

struct VerticalPlane {
    double dx = 1.0, dy = 0.0;  // unit direction along the plane
    double Along(const std::array<double, 3>& p) const { return p[0] * dx + p[1] * dy; }
};

std::optional<VerticalPlane> PlaneOf(const std::vector<std::array<double, 3>>& positions) {
    if (positions.empty()) return VerticalPlane{};
    // The direction from the first sensor to the one farthest from it, pointing towards +x (or +y).
    const std::array<double, 3>& first = positions.front();
    // The farthest sensor fixes the direction best. If all share one horizontal position this
    // stays 0, nothing is divided by it, and the plane keeps its default direction along x.
    double farthest = 0.0;
    VerticalPlane plane;
    for (const std::array<double, 3>& p : positions) {
        const double d = std::hypot(p[0] - first[0], p[1] - first[1]);
        if (d > farthest) {
            farthest = d;
            plane.dx = (p[0] - first[0]) / d;
            plane.dy = (p[1] - first[1]) / d;
        }
    }
    // Fixes the sign, so that the order of the sensors cannot reverse the profile.
    if (plane.dx < 0.0 || (plane.dx == 0.0 && plane.dy < 0.0)) {
        plane.dx = -plane.dx;
        plane.dy = -plane.dy;
    }
    for (const std::array<double, 3>& p : positions) {
        // The distance from the line, as a cross product with the unit direction. With direction
        // (0.6, 0.8) from the origin, the point (3, 4.02) gives -0.012, more than a centimetre
        // off, so there is no plane.
        const double across = (p[0] - first[0]) * plane.dy - (p[1] - first[1]) * plane.dx;
        if (std::fabs(across) > kPlaneTolerance) return std::nullopt;
    }
    return plane;
}

// Grades run from good (0) to poor: below means a larger number.
bool Below(const TravelTime& time, std::optional<Grade> minGrade) {
    // Without a minimum, or for a time without a grade, such as an analyst's, this is false and
    // the time is kept.
    return minGrade && time.grade && static_cast<int>(*time.grade) > static_cast<int>(*minGrade);
}

// The uncertainty of a pick, in seconds: the automatic pick's, or for an
// analyst's that of a good pick at the trace's period and signal-to-noise
// ratio.
double UncertaintyOf(const TraceOutcome& trace, const ReviewedPick& pick) {
    const TracePick& automatic = trace.pick;
    std::optional<double> snrDb;
    for (const SlotPick& slot : automatic.slots) {
        if (slot.slot != 0) continue;
        // Only slot 0 counts, and an automatic pick's own uncertainty is used as it stands.
        // Otherwise the slot lends just its signal-to-noise ratio to the estimate below.
        if (pick.source == PickSource::kAutomatic && slot.uncertaintyTime) return *slot.uncertaintyTime;
        snrDb = slot.snrDb;
    }
    const GradeFacts facts{0, *pick.onsetIndex, snrDb, false, false, automatic.stride, automatic.period,
                           automatic.located};
    // The estimate is multiplied by the sample interval to give seconds; without an interval it
    // becomes 0.
    return RoundToSignificant(PickUncertainty(facts, Grade::kGood) * trace.input.sampleInterval.value_or(0.0), 3);
}

std::vector<TravelTime> AllTravelTimes(const FileOutcome& file, const std::optional<ZeroTime>& zeroTime) {
    std::vector<TravelTime> times;
    for (std::size_t t = 0; t < file.traces.size(); ++t) {
        const TraceOutcome& trace = file.traces[t];
        ReviewedPick pick;
        if (Classify(trace, pick) != Refusal::kNone) continue;
        TravelTime time;
        time.file = file.path;
        // The index in the file, so refused traces leave gaps and the numbers match those in the
        // messages.
        time.trace = t;
        time.geometry = trace.geometry;
        time.seconds = *pick.onsetTime;
        time.uncertainty = UncertaintyOf(trace, pick);
        time.source = pick.source;
        time.onsetUtc = OnsetUtc(trace);
        for (const SlotPick& slot : trace.pick.slots) {
            // These values describe the automatic pick, so they stay empty where an analyst's pick
            // is used.
            if (pick.source == PickSource::kAutomatic && slot.slot == 0) {
                time.snrDb = slot.snrDb;
                time.grade = slot.grade;
            }
        }
        if (zeroTime) {
            // Rounding to 15 digits removes the tail that binary subtraction leaves: 0.3 - 0.1
            // gives 0.19999999999999998, which becomes 0.2.
            time.seconds = RoundToSignificant(time.seconds - zeroTime->seconds, 15);
            // The zero time's own error adds as squares: 0.3 ms and 0.4 ms make 0.5 ms.
            time.uncertainty = RoundToSignificant(std::hypot(time.uncertainty, zeroTime->uncertainty), 3);
        }
        times.push_back(std::move(time));
    }
    return times;
}

using SensorKey = std::array<double, 3>;

// Positions are matched exactly here, without a tolerance, and a missing coordinate counts as 0.
SensorKey KeyOf(const Position& p) { return SensorKey{p.x.value_or(0.0), p.y.value_or(0.0), p.z.value_or(0.0)}; }

// The sensors of the times, unique by position, in order of x, y and z.
std::map<SensorKey, std::size_t> Sensors(const std::vector<TravelTime>& times) {
    std::map<SensorKey, std::size_t> sensors;
    for (const TravelTime& time : times) {
        // The 0 only makes the entry; the real numbers are given when the sgt text is written.
        sensors[KeyOf(time.geometry.source)] = 0;
        sensors[KeyOf(time.geometry.receiver)] = 0;
    }
    return sensors;
}

}  // namespace

std::vector<TravelTime> TravelTimes(const FileOutcome& file, const TravelTimeOptions& options) {
    std::vector<TravelTime> times = AllTravelTimes(file, options.zeroTime);
    times.erase(std::remove_if(times.begin(), times.end(),
                               [&](const TravelTime& t) { return Below(t, options.minGrade); }),
                times.end());
    return times;
}

std::size_t BelowGrade(const FileOutcome& file, Grade minGrade) {
    // The zero time is left out because grades do not depend on it.
    const std::vector<TravelTime> times = AllTravelTimes(file, std::nullopt);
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

// The names must stay in the order in which TravelTimeRows writes its cells.
std::string TravelTimeHeader() {
    return "file,trace,source_x,source_y,source_z,receiver_x,receiver_y,receiver_z,offset,travel_time,pick_source,"
           "snr_db,grade,uncertainty_s,reciprocal_residual_s,zero_time_s,warnings,onset_utc\n";
}

std::string TravelTimeRows(const std::vector<TravelTime>& times, const TravelTimeOptions& options) {
    std::string out;
    const std::string zero = options.zeroTime ? ShortestText(options.zeroTime->seconds) : std::string();
    for (const TravelTime& time : times) {
        const calfirst_readers::Geometry& g = time.geometry;
        out += CsvQuoted(time.file) + ',' + std::to_string(time.trace);
        for (const std::optional<double>* value : {&g.source.x, &g.source.y, &g.source.z, &g.receiver.x,
                                                   &g.receiver.y, &g.receiver.z, &g.offset}) {
            // A missing coordinate still writes its comma, which keeps the later cells under their
            // names.
            out += ',' + Cell(*value);
        }
        std::string warnings;
        for (const calfirst_readers::Warning& w : time.warnings) {
            // All warnings of a time share one cell, as "code: message; code: message", quoted
            // below because messages may hold commas.
            warnings += (warnings.empty() ? "" : "; ") + w.code + ": " + w.message;
        }
        out += ',' + ShortestText(time.seconds) + ',' + SourceName(time.source) + ',' + Cell(time.snrDb) + ',' +
               (time.grade ? GradeName(*time.grade) : "") + ',' + ShortestText(time.uncertainty) + ',' +
               Cell(time.reciprocalResidual) + ',' + zero + ',' + CsvQuoted(warnings) + ',' +
               (time.onsetUtc ? UtcText(*time.onsetUtc) : "") + '\n';
    }
    return out;
}

std::optional<std::string> SensorsAtOnePoint(const std::vector<TravelTime>& times) {
    const std::map<SensorKey, std::size_t> sensors = Sensors(times);
    // With no times at all there are no sensors, and that gives no message either.
    if (sensors.size() != 1) return std::nullopt;
    const SensorKey& at = sensors.begin()->first;
    return "sgt: every shot and geophone of the " + std::to_string(times.size()) + " travel time" +
           (times.size() == 1 ? "" : "s") + " lies at one point (" + Coordinate(at[0]) + " " + Coordinate(at[1]) +
           " " + Coordinate(at[2]) + "), so they place no ray: are the positions those of the survey?";
}

SgtOutput SgtText(const std::vector<TravelTime>& times, int dimensions) {
    std::map<SensorKey, std::size_t> sensors = Sensors(times);
    std::vector<SensorKey> positions;
    for (const auto& [position, index] : sensors) positions.push_back(position);
    SgtOutput out;
    const std::optional<VerticalPlane> plane = PlaneOf(positions);
    // Asking for 3 always writes three dimensions. For 2 a note is left when the sensors fit no
    // plane; any other value takes two dimensions where they fit and three where not, without a
    // note.
    const bool flat = dimensions != 3 && plane.has_value();
    if (dimensions == 2 && !flat) out.note = "the sensors do not lie in one vertical plane: sgt written in three dimensions";
    out.text = std::to_string(sensors.size()) + " # shot/geophone points\n" + (flat ? "#x y\n" : "#x y z\n");
    std::size_t number = 0;
    for (auto& [position, index] : sensors) {
        // Numbers start at 1 and are given in the loop that writes the points, so a number is the
        // point's place in the list. This must come before the measurements, which look the
        // numbers up.
        index = ++number;
        if (flat) {
            out.text += Coordinate(plane->Along(position)) + ' ' + Coordinate(-position[2]) + '\n';
        } else {
            out.text += Coordinate(position[0]) + ' ' + Coordinate(position[1]) + ' ' + Coordinate(position[2]) + '\n';
        }
    }
    out.text += std::to_string(times.size()) + " # measurements\n#s g t err\n";
    for (const TravelTime& time : times) {
        // Both ends of each time are already in the map, so these lookups add no entry.
        out.text += std::to_string(sensors[KeyOf(time.geometry.source)]) + ' ' +
                    std::to_string(sensors[KeyOf(time.geometry.receiver)]) + ' ' + ShortestText(time.seconds) + ' ' +
                    ShortestText(time.uncertainty) + '\n';
    }
    return out;
}

}  // namespace calfirst_picking
