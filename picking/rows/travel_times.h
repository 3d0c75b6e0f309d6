// The picks in the forms that travel-time tomography reads: a CSV row per
// pick with its positions (--format traveltime), and pyGIMLi's unified
// data format (--format sgt): the sensors, then s g t rows.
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

struct TravelTime {
    std::size_t trace = 0;
    calfirst_readers::Geometry geometry;
    double seconds = 0.0;     // the onset time: from the shot, DELAY included
    PickSource source = PickSource::kAutomatic;
    std::optional<double> snrDb;  // the automatic pick's, where it has a noise window
    std::optional<Grade> grade;   // the automatic pick's; none for an analyst's
    std::optional<std::int64_t> onsetUtc;  // the onset in UTC, microseconds since 1970, where the file gives time zero
};

// The file's picks that have a travel time: the reviewed pick with --picks
// (traces marked bad left out), else slot 0 of an accepted trace, where
// the trace has a sample interval and a source and a receiver position.
// With minGrade, automatic picks graded below it are left out.
std::vector<TravelTime> TravelTimes(const FileOutcome& file, std::optional<Grade> minGrade = std::nullopt);

// The automatic picks that TravelTimes leaves out for their grade.
std::size_t BelowGrade(const FileOutcome& file, Grade minGrade);

// Picked traces that get no travel time, and why, for standard error;
// empty when there are none.
std::vector<std::string> RefusedTravelTimes(const FileOutcome& file);

std::string TravelTimeHeader();
std::string TravelTimeRows(const FileOutcome& file, std::optional<Grade> minGrade = std::nullopt);

// The whole run's travel times in the unified data format: the sensors
// made unique by position and numbered from 1 in order of x, y and z
// (unknown coordinates are 0), then one "s g t" row per pick in run order.
std::string SgtText(const std::vector<TravelTime>& times);

// A sentence for standard error when the travel times give every shot and
// geophone one position, which no tomography can use; nothing otherwise.
std::optional<std::string> SensorsAtOnePoint(const std::vector<TravelTime>& times);

}  // namespace calfirst_picking

#endif
