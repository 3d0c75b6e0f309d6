// All traces of a run side by side, time downwards, with the picked first
// arrivals joined by a line: the picture a whole log is checked by. A run
// of any length keeps only what the picture draws: each trace's pick, and
// the shape of as many traces as can be seen.
#ifndef CALFIRST_PLOTS_PROFILE_PLOT_H
#define CALFIRST_PLOTS_PROFILE_PLOT_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "picking/int16_fit.h"
#include "picking/pick.h"

namespace calfirst_picking {

// Up to this many traces as wiggles (filled positive lobes); beyond it as
// variable density.
constexpr std::size_t kMaxWiggleTraces = 150;

// Where the profile places traces: side by side in run order, or by their
// receiver depth (cross-hole) or offset (refraction), in metres.
enum class ProfileAxis { kOrder, kDepth, kOffset };

// What the profile draws of one trace, taken while its samples are at hand.
struct ProfileTrace {
    std::size_t samples = 0;
    std::optional<double> receiverDepth, offset;  // metres, where the trace's geometry gives them
    std::optional<double> sampleInterval;
    double delay = 0.0;
    bool picked = false;          // accepted, with a slot
    std::int32_t onsetIndex = 0;  // of its first reported slot
    // Each sample's deviation from the trace's mean over the largest one,
    // in [-1, 1]: the minimum and maximum of each run that falls on one
    // page row (wiggles), and up to kDensityPoints evenly spaced samples,
    // in 1/127 steps (variable density).
    struct Point {
        float index, value;
    };
    std::vector<Point> wiggle;
    std::vector<std::int8_t> density;
};

constexpr std::size_t kDensityPoints = 1024;

ProfileTrace SummariseForProfile(const Int16Trace& input, const TracePick& pick);

// Takes the traces in run order and keeps their picks, the wiggles while
// there are few enough traces for them, and every so-many-th trace's
// density points (never more than twice as many as the picture has columns).
class ProfileCollector {
public:
    explicit ProfileCollector(ProfileAxis axis = ProfileAxis::kOrder) : axis_(axis) {}

    // On a depth or offset axis a trace without one is left out, and counted.
    void Add(ProfileTrace trace, std::size_t file);
    std::size_t unplaced() const { return unplaced_; }

    // The extension of path picks PNG, SVG or PDF. Time is in milliseconds
    // when every trace has a sample interval, else the sample index. Throws
    // std::runtime_error, with the system's reason, when the file cannot be
    // written.
    void Write(const std::string& path) const;

    std::size_t size() const { return marks_.size(); }

private:
    struct Mark {
        std::uint32_t file;
        bool picked;
        float onsetIndex;
        float onsetMs;   // NaN without an interval
        double position; // along the axis: the run index, the depth or the offset
    };
    struct Range {
        double low = 0, high = 0;
        bool any = false;
        void Take(double a, double b);
    };
    std::optional<double> PlaceOf(const ProfileTrace& trace) const;
    // For the subtitle: how traces are placed, and how many could not be.
    std::string PlacedText() const;

    std::vector<Mark> marks_;
    std::vector<ProfileTrace> wiggles_;  // the first traces, while they are few enough
    std::vector<ProfileTrace> density_;  // traces 0, stride_, 2 stride_ ...
    std::size_t stride_ = 1;
    ProfileAxis axis_;
    std::size_t unplaced_ = 0;
    bool everyTraceTimed_ = true;
    Range indexRange_, timeRange_;  // sample index; milliseconds
};

}  // namespace calfirst_picking

#endif
