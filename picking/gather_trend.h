// Picks that break the trend of their gather: the first arrivals of one
// shot change smoothly from trace to trace along the spread, so that a
// pick far from the line its neighbours make has most likely taken a later
// phase, or noise before the arrival.
#ifndef CALFIRST_PICKING_GATHER_TREND_H
#define CALFIRST_PICKING_GATHER_TREND_H

#include <optional>
#include <vector>

namespace calfirst_picking {

struct TrendPoint {
    double position = 0.0;  // along the gather: its order, receiver depth or offset
    double onset = 0.0;     // the pick, in seconds or in samples
    double period = 0.0;    // the pick's period, in the onset's unit; > 0
};

struct TrendDeparture {
    double expected = 0.0;  // the trend of the neighbours at the point, in the onset's unit
    double periods = 0.0;   // (onset - expected) / period
    bool outlier = false;   // more than one period away
};

// The points in order along the gather. Each point's trend is a robust line
// (the repeated median: a slope that the median of each neighbour's
// slopes to the others gives) through its eight nearest neighbours in that
// order, itself left out, so that a few outliers among them move it
// little. Nothing for a point with fewer than four neighbours.
std::vector<std::optional<TrendDeparture>> FindTrendDepartures(const std::vector<TrendPoint>& points);

}  // namespace calfirst_picking

#endif
