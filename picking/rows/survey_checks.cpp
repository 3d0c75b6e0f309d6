/*
 * Tests travel times against one another in two passes. The reciprocity pass looks up each ray
 * with its ends exchanged and compares the two times. The velocity pass sorts the rays by
 * distance, fits a robust line through the neighbours of a ray and judges it by how far its time
 * lies from that line. Both passes write warnings into the caller's vector by index, so its order
 * and length must hold until they are done; only then are warned times erased, if the options ask
 * for it.
 */
#include "picking/rows/survey_checks.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <map>
#include <optional>

namespace calfirst_picking {
namespace {

// The warning texts spell these two factors out as "twice" and "three", so a change here needs the
// texts changed too.
constexpr double kReciprocitySigmas = 2.0;
constexpr double kVelocitySigmas = 3.0;
// The neighbours that make the trend at a ray: the nearest in distance of
// those within this many degrees of its angle and this share of its
// distance, at least the fewest and at most the most of them, looked for
// among at most kMostSteps rays.
constexpr double kAngleReach = 10.0;
// A ray of 50 m takes neighbours from 40 to 60 m.
constexpr double kDistanceReach = 0.2;
constexpr std::size_t kFewestNeighbours = 5;
constexpr std::size_t kMostNeighbours = 16;
constexpr std::size_t kMostSteps = 4096;

using Point = std::array<double, 3>;

// A missing coordinate counts as 0, so a position without y matches one whose y is 0.
Point PointOf(const calfirst_readers::Position& p) { return {p.x.value_or(0.0), p.y.value_or(0.0), p.z.value_or(0.0)}; }

// Positions rounded to the tolerance, source then receiver: a ray's key.
using RayKey = std::array<long long, 6>;

// The tolerance divides, so it must not be zero. At 0.01, coordinates 15.003 and 14.998 both
// become 1500 and match.
RayKey KeyOf(const Point& source, const Point& receiver, double tolerance) {
    RayKey key{};
    for (std::size_t i = 0; i < 3; ++i) {
        key[i] = std::llround(source[i] / tolerance);
        key[i + 3] = std::llround(receiver[i] / tolerance);
    }
    return key;
}

std::string Milliseconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3g ms", seconds * 1e3);
    return text;
}

// The map is filled before the first lookup, so a lone reciprocal pair is judged from both sides,
// with residuals of opposite sign, and adds two to the count when it fails.
void CheckReciprocity(std::vector<TravelTime>& times, double tolerance, SurveyFindings& found) {
    std::multimap<RayKey, std::size_t> rays;
    for (std::size_t i = 0; i < times.size(); ++i) {
        rays.emplace(KeyOf(PointOf(times[i].geometry.source), PointOf(times[i].geometry.receiver), tolerance), i);
    }
    for (std::size_t i = 0; i < times.size(); ++i) {
        TravelTime& time = times[i];
        const Point source = PointOf(time.geometry.source), receiver = PointOf(time.geometry.receiver);
        // Such a ray is its own reverse: the lookup would find the ray itself and give a residual
        // of 0.
        if (KeyOf(source, receiver, tolerance) == KeyOf(receiver, source, tolerance)) continue;  // zero offset
        const auto [first, last] = rays.equal_range(KeyOf(receiver, source, tolerance));
        if (first == last) continue;
        // Of several reciprocal picks, the one nearest in time.
        std::size_t nearest = first->second;
        for (auto it = std::next(first); it != last; ++it) {
            if (std::fabs(times[it->second].seconds - time.seconds) < std::fabs(times[nearest].seconds - time.seconds)) {
                nearest = it->second;
            }
        }
        const TravelTime& other = times[nearest];
        const double residual = time.seconds - other.seconds;
        time.reciprocalResidual = residual;
        // Independent errors add as squares: 0.3 ms and 0.4 ms give 0.5 ms, so a difference up to
        // 1 ms passes.
        const double allowed = kReciprocitySigmas * std::hypot(time.uncertainty, other.uncertainty);
        if (std::fabs(residual) > allowed) {
            time.warnings.push_back({kReciprocityCode, "the reciprocal pick (" + other.file + " trace " +
                                                           std::to_string(other.trace) + ") differs by " +
                                                           Milliseconds(residual) + ", more than twice the two "
                                                           "uncertainties combined (" + Milliseconds(allowed) + ")"});
            ++found.reciprocity;
        }
    }
}

// Reorders the values, which must not be empty. Of an even count it takes the upper middle one: 3
// from 1, 2, 3, 4.
double Median(std::vector<double>& values) {
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

struct Ray {
    double angle = 0.0, distance = 0.0, seconds = 0.0, uncertainty = 0.0;
};

// A robust line of time against distance through the rays (the repeated
// median); through the origin where they all lie at one distance.
struct Line {
    double intercept = 0.0, slope = 0.0;
    double At(double distance) const { return intercept + slope * distance; }
};

// Takes for each ray the median slope to the others, then the median of those, so a few bad times
// cannot turn the line. Distances 1 to 5 with times 1, 2, 3, 4, 15 give slopes 1, 1, 1, 1, 6,
// hence slope 1 and intercept 0. Needs at least one ray, and no distance of zero.
Line RobustLine(const std::vector<const Ray*>& rays) {
    std::vector<double> slopes, each, offsets;
    for (const Ray* a : rays) {
        each.clear();
        for (const Ray* b : rays) {
            if (b->distance != a->distance) each.push_back((b->seconds - a->seconds) / (b->distance - a->distance));
        }
        if (!each.empty()) slopes.push_back(Median(each));
    }
    Line line;
    if (slopes.empty()) {
        for (const Ray* a : rays) slopes.push_back(a->seconds / a->distance);
        line.slope = Median(slopes);
        return line;
    }
    line.slope = Median(slopes);
    for (const Ray* a : rays) offsets.push_back(a->seconds - line.slope * a->distance);
    line.intercept = Median(offsets);
    return line;
}

// The rays nearest in distance to ray i among those within reach of its
// angle, itself left out; rays is in order of distance.
void Neighbours(const std::vector<Ray>& rays, std::size_t i, std::vector<const Ray*>& near) {
    near.clear();
    const Ray& ray = rays[i];
    // Both ends walk outwards from i, always taking the nearer candidate, so the search can stop
    // once enough are found. A side is used up when below is 0 or above is the size.
    std::size_t below = i, above = i + 1, steps = 0;
    while (near.size() < kMostNeighbours && steps++ < kMostSteps && (below > 0 || above < rays.size())) {
        const bool down = above == rays.size() ||
                          (below > 0 && ray.distance - rays[below - 1].distance <= rays[above].distance - ray.distance);
        const Ray& other = down ? rays[--below] : rays[above++];
        if (std::fabs(other.distance - ray.distance) > kDistanceReach * ray.distance) {
            // The rays are in order of distance, so all beyond this one are out of reach too, and
            // its side is closed.
            if (down) below = 0;
            else above = rays.size();
            continue;
        }
        if (std::fabs(other.angle - ray.angle) <= kAngleReach) near.push_back(&other);
    }
}

void CheckVelocities(std::vector<TravelTime>& times, SurveyFindings& found) {
    constexpr double kPi = 3.14159265358979323846;
    std::vector<Ray> rays;
    std::vector<std::size_t> timeOf;
    for (std::size_t i = 0; i < times.size(); ++i) {
        const Point s = PointOf(times[i].geometry.source), r = PointOf(times[i].geometry.receiver);
        const double across = std::hypot(r[0] - s[0], r[1] - s[1]), down = std::fabs(r[2] - s[2]);
        const double distance = std::hypot(across, down);
        // Written as negations so that NaN is left out as well. These rays are neither judged nor
        // used as neighbours.
        if (!(distance > 0.0) || !(times[i].seconds > 0.0)) continue;
        rays.push_back({std::atan2(down, across) * 180.0 / kPi, distance, times[i].seconds, times[i].uncertainty});
        timeOf.push_back(i);
    }
    std::vector<std::size_t> order(rays.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // After this, timeOf[order[k]] leads from place k in the sorted rays back to the travel time.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return rays[a].distance < rays[b].distance; });
    std::vector<Ray> sorted;
    for (std::size_t i : order) sorted.push_back(rays[i]);
    std::vector<const Ray*> near;
    std::vector<double> misfits, variances;
    for (std::size_t k = 0; k < sorted.size(); ++k) {
        Neighbours(sorted, k, near);
        if (near.size() < kFewestNeighbours) continue;
        const Line line = RobustLine(near);
        // The trend's own scatter beyond what the neighbours' uncertainties
        // explain: a kink (the crossover of a refraction line) or the
        // survey's real variation, which a pick may share.
        misfits.clear();
        variances.clear();
        for (const Ray* other : near) {
            misfits.push_back(std::fabs(other->seconds - line.At(other->distance)));
            variances.push_back(other->uncertainty * other->uncertainty);
        }
        const double scatter = 1.4826 * Median(misfits), variance = Median(variances);
        // Scatter of 0.5 ms against an uncertainty of 0.3 ms leaves 0.4 ms; where the scatter is
        // the smaller, max keeps the root at 0.
        const double trendSpread = std::sqrt(std::max(0.0, scatter * scatter - variance));
        // A median of n is known to about 1.25 sigma over the root of n.
        const double trendError = 1.2533 * std::sqrt(variance / static_cast<double>(near.size()));
        const Ray& ray = sorted[k];
        const double expected = line.At(ray.distance);
        const double departure = ray.seconds - expected;
        // With those numbers and 16 neighbours the trend error is about 0.09 ms, and about 1.53 ms
        // is allowed.
        const double allowed =
            kVelocitySigmas * std::sqrt(ray.uncertainty * ray.uncertainty + trendSpread * trendSpread +
                                        trendError * trendError);
        // A trend without a positive time here gives no velocity to compare, and expected divides
        // below.
        if (!(expected > 0.0) || std::fabs(departure) <= allowed) continue;
        char text[240];
        std::snprintf(text, sizeof text,
                      "the apparent velocity %.4g m/s is not that of the rays near it in angle and distance "
                      "(%.4g m/s at a ray angle of %.0f degrees): the time departs from theirs by %s, more than "
                      "three uncertainties",
                      ray.distance / ray.seconds, ray.distance / expected, ray.angle, Milliseconds(departure).c_str());
        times[timeOf[order[k]]].warnings.push_back({kVelocityOutlierCode, text});
        ++found.velocityOutliers;
    }
}

}  // namespace

SurveyFindings CheckSurvey(std::vector<TravelTime>& times, const TravelTimeOptions& options) {
    SurveyFindings found;
    CheckReciprocity(times, options.positionTolerance, found);
    CheckVelocities(times, found);
    // Dropping comes last so that a time warned of in the first pass still serves as a neighbour
    // in the second. One that fails both checks is dropped once.
    if (options.dropFlagged) {
        const auto flagged = [](const TravelTime& t) { return !t.warnings.empty(); };
        found.dropped = static_cast<std::size_t>(std::count_if(times.begin(), times.end(), flagged));
        times.erase(std::remove_if(times.begin(), times.end(), flagged), times.end());
    }
    return found;
}

}  // namespace calfirst_picking
