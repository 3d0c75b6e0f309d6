#include "picking/gather_trend.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

namespace calfirst_picking {
namespace {

constexpr std::size_t kNeighbours = 8;
constexpr std::size_t kFewestNeighbours = 4;
constexpr double kOutlierPeriods = 1.0;
// The refit leaves out neighbours this many periods or more off the line
// fitted so far, and weighs the others down smoothly with their distance.
constexpr double kRefitReach = 2.0;
constexpr int kRefits = 3;

double Median(std::vector<double>& values) {
    const std::size_t half = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(half), values.end());
    if (values.size() % 2 == 1) return values[half];
    const double upper = values[half];
    return 0.5 * (upper + *std::max_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(half)));
}

// A curve of onsets about the point: onset = c[0] + c[1] u + c[2] u^2, u
// the distance along the gather from the point over the neighbours' reach.
struct Curve {
    double c[3] = {0.0, 0.0, 0.0};
    double At(double u) const { return c[0] + u * (c[1] + u * c[2]); }
};

// The repeated-median line: each neighbour's median slope to the others,
// their median, and the median level that slope leaves.
Curve RepeatedMedianLine(const std::vector<double>& u, const std::vector<double>& onset) {
    std::vector<double> slopes, slopesOfOne, levels;
    for (std::size_t a = 0; a < u.size(); ++a) {
        slopesOfOne.clear();
        for (std::size_t b = 0; b < u.size(); ++b) {
            if (u[b] != u[a]) slopesOfOne.push_back((onset[b] - onset[a]) / (u[b] - u[a]));
        }
        if (!slopesOfOne.empty()) slopes.push_back(Median(slopesOfOne));
    }
    Curve line;
    // Neighbours all at one place: no slope to follow.
    line.c[1] = slopes.empty() ? 0.0 : Median(slopes);
    for (std::size_t k = 0; k < u.size(); ++k) levels.push_back(onset[k] - line.c[1] * u[k]);
    line.c[0] = Median(levels);
    return line;
}

// Weighted least squares of the given degree (the normal equations by
// elimination with partial pivoting); nothing where they are singular.
std::optional<Curve> WeightedFit(const std::vector<double>& u, const std::vector<double>& onset,
                                 const std::vector<double>& weight, int degree) {
    const int n = degree + 1;
    double a[3][4] = {};
    for (std::size_t k = 0; k < u.size(); ++k) {
        const double powers[3] = {1.0, u[k], u[k] * u[k]};
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j) a[i][j] += weight[k] * powers[i] * powers[j];
            a[i][n] += weight[k] * powers[i] * onset[k];
        }
    }
    const double scale = std::fabs(a[0][0]);
    for (int col = 0; col < n; ++col) {
        int pivot = col;
        for (int row = col + 1; row < n; ++row) {
            if (std::fabs(a[row][col]) > std::fabs(a[pivot][col])) pivot = row;
        }
        if (!(std::fabs(a[pivot][col]) > 1e-9 * scale)) return std::nullopt;
        for (int j = 0; j <= n; ++j) std::swap(a[col][j], a[pivot][j]);
        for (int row = 0; row < n; ++row) {
            if (row == col) continue;
            const double f = a[row][col] / a[col][col];
            for (int j = col; j <= n; ++j) a[row][j] -= f * a[col][j];
        }
    }
    Curve curve;
    for (int i = 0; i < n; ++i) curve.c[i] = a[i][n] / a[i][i];
    return curve;
}

// The trend through the neighbours at the point: the repeated-median line,
// then refitted as a parabola, which follows the curve of a gather's first
// arrivals (a cross-hole gather's apex, a refraction's bend), with the
// neighbours far off the fit so far weighed down (Tukey's biweight on
// their distance in periods).
double TrendAt(const std::vector<const TrendPoint*>& near, double at) {
    double reach = 0.0;
    for (const TrendPoint* p : near) reach = std::max(reach, std::fabs(p->position - at));
    if (reach == 0.0) reach = 1.0;
    std::vector<double> u, onset, weight(near.size());
    for (const TrendPoint* p : near) {
        u.push_back((p->position - at) / reach);
        onset.push_back(p->onset);
    }
    Curve curve = RepeatedMedianLine(u, onset);
    for (int round = 0; round < kRefits; ++round) {
        for (std::size_t k = 0; k < near.size(); ++k) {
            const double r = (onset[k] - curve.At(u[k])) / (kRefitReach * near[k]->period);
            weight[k] = std::fabs(r) < 1.0 ? (1.0 - r * r) * (1.0 - r * r) : 0.0;
        }
        std::optional<Curve> refit = WeightedFit(u, onset, weight, 2);
        if (!refit) refit = WeightedFit(u, onset, weight, 1);
        if (!refit) break;
        curve = *refit;
    }
    return curve.c[0];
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
        departure.expected = TrendAt(near, p.position);
        departure.periods = (p.onset - departure.expected) / p.period;
        departure.outlier = std::fabs(departure.periods) > kOutlierPeriods;
        found[i] = departure;
    }
    return found;
}

}  // namespace calfirst_picking
