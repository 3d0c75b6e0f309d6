// The picks in the forms that travel-time tomography reads: a CSV row per
// pick with its positions (--format traveltime), and pyGIMLi's unified
// data format (--format sgt): the sensors, then s g t err rows. Both are
// written at the end of the run, once every pick is there to check the
// others by (survey_checks.h).
#ifndef CALFIRST_ROWS_TRAVEL_TIMES_H
#define CALFIRST_ROWS_TRAVEL_TIMES_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "calfirst_readers.h"
#include "picking/outcome.h"

namespace calfirst_picking {

// --zero-time SECONDS[:UNCERTAINTY]: a trigger or sensor delay.
struct ZeroTime {
    double seconds = 0.0;
    double uncertainty = 0.0;
};

struct TravelTimeOptions {
    std::optional<Grade> minGrade;     // leave out automatic picks graded below it
    std::optional<ZeroTime> zeroTime;  // subtracted from every travel time
    double positionTolerance = 0.01;   // metres within which two positions are one
    bool dropFlagged = false;          // leave out picks the survey checks warn of
    int sgtDimensions = 0;             // as SgtText takes it
};

struct TravelTime {
    std::string file;
    std::size_t trace = 0;
    calfirst_readers::Geometry geometry;
    double seconds = 0.0;      // from the shot, DELAY included, less the zero time
    double uncertainty = 0.0;  // seconds, one sigma, the zero time's added in quadrature
    PickSource source = PickSource::kAutomatic;
    std::optional<double> snrDb;  // the automatic pick's, where it has a noise window
    std::optional<Grade> grade;   // the automatic pick's; none for an analyst's
    std::optional<std::int64_t> onsetUtc;  // the onset in UTC, microseconds since 1970, where the file gives time zero
    std::optional<double> reciprocalResidual;  // this time less its reciprocal pick's
    std::vector<calfirst_readers::Warning> warnings;  // of the survey checks
};

// The file's picks that have a travel time: the reviewed pick with --picks
// (traces marked bad left out), else slot 0 of an accepted trace, where
// the trace has a sample interval and a source and a receiver position;
// automatic picks below the minimum grade left out. An analyst's pick has
// the uncertainty of a good one at the trace's period.
std::vector<TravelTime> TravelTimes(const FileOutcome& file, const TravelTimeOptions& options);

// The automatic picks that TravelTimes leaves out for their grade.
std::size_t BelowGrade(const FileOutcome& file, Grade minGrade);

// Picked traces that get no travel time, and why, for standard error;
// empty when there are none.
std::vector<std::string> RefusedTravelTimes(const FileOutcome& file);

std::string TravelTimeHeader();
std::string TravelTimeRows(const std::vector<TravelTime>& times, const TravelTimeOptions& options);

// The whole run's travel times in the unified data format: the sensors
// made unique by position and numbered from 1 in order of x, y and z
// (unknown coordinates are 0), then one "s g t err" row per pick in run
// order, err its uncertainty in seconds. In two dimensions, as pyGIMLi's
// 2-D tomography takes them, where every sensor lies in one vertical plane:
// x along the plane, y the elevation (negative for depth). dimensions 0
// chooses two where they do, else three; 2 where they do not gives three,
// and note says why.
struct SgtOutput {
    std::string text;
    std::string note;  // set when the sensors could not be written as asked
};
SgtOutput SgtText(const std::vector<TravelTime>& times, int dimensions = 0);

// A sentence for standard error when the travel times give every shot and
// geophone one position, which no tomography can use; nothing otherwise.
std::optional<std::string> SensorsAtOnePoint(const std::vector<TravelTime>& times);

}  // namespace calfirst_picking

#endif
