#include "picking/gather_trend.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace calfirst_picking {
namespace {

constexpr std::size_t kNeighbours = 8;
constexpr std::size_t kFewestNeighbours = 4;
constexpr double kOutlierPeriods = 1.0;

double Median(std::vector<double>& values) {
    const std::size_t half = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(half), values.end());
    if (values.size() % 2 == 1) return values[half];
    const double upper = values[half];
    return 0.5 * (upper + *std::max_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(half)));
}

// The repeated-median line through the points, evaluated at `at`.
double RepeatedMedianAt(const std::vector<const TrendPoint*>& near, double at) {
    std::vector<double> slopes, slopesOfOne, levels;
    for (const TrendPoint* a : near) {
        slopesOfOne.clear();
        for (const TrendPoint* b : near) {
            if (b != a && b->position != a->position) {
                slopesOfOne.push_back((b->onset - a->onset) / (b->position - a->position));
            }
        }
        if (!slopesOfOne.empty()) slopes.push_back(Median(slopesOfOne));
    }
    // Neighbours all at one place: no slope to follow.
    const double slope = slopes.empty() ? 0.0 : Median(slopes);
    for (const TrendPoint* p : near) levels.push_back(p->onset - slope * (p->position - at));
    return Median(levels);
}

}  // namespace

std::vector<std::optional<TrendDeparture>> FindTrendDepartures(const std::vector<TrendPoint>& points) {
    const std::size_t n = points.size();
    std::vector<std::optional<TrendDeparture>> found(n);
    if (n < kFewestNeighbours + 1) return found;
    const std::size_t span = std::min(kNeighbours, n - 1);
    std::vector<const TrendPoint*> near;
    for (std::size_t i = 0; i < n; ++i) {
        // The span of neighbours centred on the point where the gather
        // allows, else against its end.
        const std::size_t first = std::min(i > span / 2 ? i - span / 2 : 0, n - 1 - span);
        near.clear();
        for (std::size_t k = first; k <= first + span; ++k) {
            if (k != i) near.push_back(&points[k]);
        }
        const TrendPoint& p = points[i];
        TrendDeparture departure;
        departure.expected = RepeatedMedianAt(near, p.position);
        departure.periods = (p.onset - departure.expected) / p.period;
        departure.outlier = std::fabs(departure.periods) > kOutlierPeriods;
        found[i] = departure;
    }
    return found;
}

}  // namespace calfirst_picking
