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

constexpr double kReciprocitySigmas = 2.0;
constexpr double kVelocitySigmas = 3.0;
// The neighbours whose velocities make the trend at a ray's angle: those
// within this many degrees of it, at least this many of them.
constexpr double kAngleReach = 10.0;
constexpr std::size_t kFewestNeighbours = 5;

using Point = std::array<double, 3>;

Point PointOf(const calfirst_readers::Position& p) { return {p.x.value_or(0.0), p.y.value_or(0.0), p.z.value_or(0.0)}; }

// Positions rounded to the tolerance, source then receiver: a ray's key.
using RayKey = std::array<long long, 6>;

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

void CheckReciprocity(std::vector<TravelTime>& times, double tolerance, SurveyFindings& found) {
    std::multimap<RayKey, std::size_t> rays;
    for (std::size_t i = 0; i < times.size(); ++i) {
        rays.emplace(KeyOf(PointOf(times[i].geometry.source), PointOf(times[i].geometry.receiver), tolerance), i);
    }
    for (std::size_t i = 0; i < times.size(); ++i) {
        TravelTime& time = times[i];
        const Point source = PointOf(time.geometry.source), receiver = PointOf(time.geometry.receiver);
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

void CheckVelocities(std::vector<TravelTime>& times, SurveyFindings& found) {
    constexpr double kPi = 3.14159265358979323846;
    constexpr int kDegrees = 90;
    struct Ray {
        double angle, distance, velocity;
    };
    std::vector<Ray> rays(times.size());
    for (std::size_t i = 0; i < times.size(); ++i) {
        const Point s = PointOf(times[i].geometry.source), r = PointOf(times[i].geometry.receiver);
        const double across = std::hypot(r[0] - s[0], r[1] - s[1]), down = std::fabs(r[2] - s[2]);
        const double distance = std::hypot(across, down);
        rays[i] = {std::atan2(down, across) * 180.0 / kPi, distance,
                   times[i].seconds > 0.0 ? distance / times[i].seconds : 0.0};
    }
    // The trend at each whole degree: the median velocity of the rays
    // within reach of it, where there are enough of them.
    std::vector<std::optional<double>> trend(kDegrees + 1);
    std::vector<double> near;
    for (int degree = 0; degree <= kDegrees; ++degree) {
        near.clear();
        for (const Ray& ray : rays) {
            if (ray.velocity > 0.0 && std::fabs(ray.angle - degree) <= kAngleReach) near.push_back(ray.velocity);
        }
        if (near.size() < kFewestNeighbours) continue;
        std::nth_element(near.begin(), near.begin() + static_cast<std::ptrdiff_t>(near.size() / 2), near.end());
        trend[static_cast<std::size_t>(degree)] = near[near.size() / 2];
    }
    for (std::size_t i = 0; i < times.size(); ++i) {
        const std::optional<double>& at = trend[static_cast<std::size_t>(std::lround(rays[i].angle))];
        if (!at || rays[i].distance == 0.0 || rays[i].velocity <= 0.0) continue;
        const double departure = times[i].seconds - rays[i].distance / *at;
        if (std::fabs(departure) > kVelocitySigmas * times[i].uncertainty) {
            char text[200];
            std::snprintf(text, sizeof text,
                          "the apparent velocity %.4g m/s departs from the survey's %.4g m/s at a ray angle of %.0f "
                          "degrees by %s, more than three uncertainties",
                          rays[i].velocity, *at, rays[i].angle, Milliseconds(departure).c_str());
            times[i].warnings.push_back({kVelocityOutlierCode, text});
            ++found.velocityOutliers;
        }
    }
}

}  // namespace

SurveyFindings CheckSurvey(std::vector<TravelTime>& times, const TravelTimeOptions& options) {
    SurveyFindings found;
    CheckReciprocity(times, options.positionTolerance, found);
    CheckVelocities(times, found);
    if (options.dropFlagged) {
        const auto flagged = [](const TravelTime& t) { return !t.warnings.empty(); };
        found.dropped = static_cast<std::size_t>(std::count_if(times.begin(), times.end(), flagged));
        times.erase(std::remove_if(times.begin(), times.end(), flagged), times.end());
    }
    return found;
}

}  // namespace calfirst_picking
