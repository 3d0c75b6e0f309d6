/*
 * Draws a whole run of traces side by side as one picture, with their picks on top.
 * SummariseForProfile reduces a trace to small scaled summaries; Add takes these one at a time,
 * keeping a mark for each placed trace but only a bounded number of summaries; Write then lays out
 * and draws the page. Up to kMaxWiggleTraces marks the traces are drawn as wiggles, beyond that as
 * a density image. The mark's position in marks_ ties everything together: wiggles_[k] belongs to
 * marks_[k], and density_[j] to marks_[j * stride_]. Whether the vertical axis is time or sample
 * index is settled only in Write, so Add gathers both ranges.
 */
#include "picking/plots/profile_plot.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>

#include "picking/plots/canvas.h"
#include "picking/plots/plot_frame.h"

namespace calfirst_picking {
namespace {

constexpr double kHeight = 820;
// Page rows a wiggle is thinned to: about the frame's height.
constexpr std::size_t kWiggleRows = 700;
// Far more traces than the page has pixels are shown by a sample of them;
// cairo images are limited to 32767 pixels a side in any case.
constexpr std::size_t kMaxDensityColumns = 4096;
// The picks in a colour that neither the wiggles nor any amplitude of the
// red-white-blue density takes.
const Colour kPick{0.0, 0.72, 0.12};
const Colour kInk{0.05, 0.05, 0.05};

struct Level {
    double mean = 0, peak = 1;  // peak deviation from the mean, never 0
};

// The mean is removed before the peak is taken, so a constant offset does not use up the amplitude
// range. A flat trace gets a peak of 1, which lets callers divide by it.
Level LevelOf(const std::vector<std::int16_t>& samples) {
    Level level;
    if (samples.empty()) return level;
    double sum = 0;
    for (std::int16_t s : samples) sum += s;
    level.mean = sum / static_cast<double>(samples.size());
    double peak = 0;
    for (std::int16_t s : samples) peak = std::max(peak, std::fabs(s - level.mean));
    level.peak = peak > 0 ? peak : 1;
    return level;
}

// Converts between a sample index and the value on the vertical axis, in milliseconds when useTime
// is set. With a delay of 0.1 s and an interval of 0.001 s, index 50 is 150 ms, and IndexAt leads
// back to 50. With useTime set, the trace must have a sample interval, since it is dereferenced
// unchecked.
struct TraceAxis {
    bool useTime;
    double Of(const ProfileTrace& t, double index) const {
        return useTime ? (t.delay + index * *t.sampleInterval) * 1e3 : index;
    }
    double IndexAt(const ProfileTrace& t, double value) const {
        return useTime ? (value / 1e3 - t.delay) / *t.sampleInterval : value;
    }
};

// Each trace's wiggle about its place xs[k]; amplitude in page units.
// Where several traces share a place, each is fainter, so that they show
// through one another.
void DrawWiggles(cairo_t* cr, const PlotFrame& frame, const std::vector<ProfileTrace>& traces,
                 const std::vector<double>& xs, double amplitude, double perPlace, const TraceAxis& axis) {
    // Two traces to a place are drawn at half strength; from four on the floor of 0.3 keeps them
    // visible.
    const double ink = std::max(0.3, 1.0 / perPlace);
    for (std::size_t k = 0; k < traces.size(); ++k) {
        const ProfileTrace& t = traces[k];
        if (t.wiggle.empty()) continue;
        const double centre = frame.X(xs[k]);
        const auto y = [&](const ProfileTrace::Point& p) { return frame.Y(axis.Of(t, p.index)); };

        SetColour(cr, kInk, 0.85 * ink);
        cairo_move_to(cr, centre, y(t.wiggle.front()));
        // Negative values are held on the centre line, so the closed shape covers the positive
        // lobes only. The full curve is stroked separately below.
        for (const ProfileTrace::Point& p : t.wiggle) cairo_line_to(cr, centre + std::max(0.0, p.value * amplitude), y(p));
        cairo_line_to(cr, centre, y(t.wiggle.back()));
        cairo_close_path(cr);
        cairo_fill(cr);

        SetColour(cr, kInk, ink);
        cairo_set_line_width(cr, 0.6);
        for (std::size_t i = 0; i < t.wiggle.size(); ++i) {
            const double x = centre + t.wiggle[i].value * amplitude;
            if (i == 0) cairo_move_to(cr, x, y(t.wiggle[i])); else cairo_line_to(cr, x, y(t.wiggle[i]));
        }
        cairo_stroke(cr);
    }
}

// The deviation at a sample index, from the trace's density points.
double DensityAt(const ProfileTrace& t, double index) {
    // The index must lie within a trace that has samples. If the density was thinned, the index is
    // scaled so that the last sample meets the last point, then rounded to the nearest one.
    // Thinning happens only to traces longer than kDensityPoints, so the divisor is not zero
    // there.
    const std::size_t points = t.density.size();
    std::size_t j = static_cast<std::size_t>(index);
    if (points != t.samples) {
        j = static_cast<std::size_t>(std::lround(index * static_cast<double>(points - 1) /
                                                 static_cast<double>(t.samples - 1)));
    }
    return t.density[std::min(j, points - 1)] / 127.0;
}

// The kept trace each page column shows, or null for none.
using ColumnTrace = std::function<const ProfileTrace*(int column, int columns)>;

void DrawDensity(cairo_t* cr, const PlotFrame& frame, int columns, const ColumnTrace& traceAt,
                 const TraceAxis& axis) {
    const int rows = static_cast<int>(std::min(frame.height, 2000.0));
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, columns, rows);
    if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
        const cairo_status_t status = cairo_surface_status(image);
        cairo_surface_destroy(image);
        throw std::runtime_error(cairo_status_to_string(status));
    }
    // The pixels are written behind cairo's back: pending drawing is flushed first, and the
    // surface is marked dirty afterwards so that cairo does not paint from a stale copy.
    cairo_surface_flush(image);
    unsigned char* pixels = cairo_image_surface_get_data(image);
    const int stride_bytes = cairo_image_surface_get_stride(image);
    for (int k = 0; k < columns; ++k) {
        const ProfileTrace* t = traceAt(k, columns);
        for (int r = 0; r < rows; ++r) {
            const double value = frame.yMin + (r + 0.5) / rows * (frame.yMax - frame.yMin);
            // A column without a trace gets index -1, which fails the range test below before the
            // null pointer could be read, and stays grey like rows outside the trace.
            const double index = t ? std::round(axis.IndexAt(*t, value)) : -1.0;
            double red = 0.85, green = 0.85, blue = 0.85;  // no sample here
            if (index >= 0 && index < static_cast<double>(t->samples)) {
                const double d = DensityAt(*t, index);
                // Zero is white and the other channels fade with the amplitude: 0.5 gives full red
                // with green and blue at half, -0.5 gives full blue with red and green at half.
                red = d < 0 ? 1 + d : 1;
                blue = d > 0 ? 1 - d : 1;
                green = 1 - std::fabs(d);
            }
            // Rows are stepped in bytes by the stride, which may exceed the width, and only then
            // is the column added in whole 32-bit pixels.
            std::uint32_t* pixel = reinterpret_cast<std::uint32_t*>(pixels + r * stride_bytes) + k;
            *pixel = (std::uint32_t(red * 255) << 16) | (std::uint32_t(green * 255) << 8) |
                     std::uint32_t(blue * 255);
        }
    }
    cairo_surface_mark_dirty(image);
    cairo_save(cr);
    cairo_rectangle(cr, frame.left, frame.top, frame.width, frame.height);
    cairo_clip(cr);
    cairo_translate(cr, frame.left, frame.top);
    cairo_scale(cr, frame.width / columns, frame.height / rows);
    cairo_set_source_surface(cr, image, 0, 0);
    // When the image is stretched, nearest keeps the columns sharp; when it is shrunk, the other
    // filter blends columns instead of dropping some.
    cairo_pattern_set_filter(cairo_get_source(cr),
                             frame.width >= columns ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(image);
}

// The smallest step between distinct places, or 0 for fewer than two.
double SmallestGap(std::vector<double> places) {
    std::sort(places.begin(), places.end());
    double gap = 0;
    for (std::size_t k = 1; k < places.size(); ++k) {
        const double step = places[k] - places[k - 1];
        // Equal places give a step of 0 and are skipped: 0, 0, 10, 25 yields 10.
        if (step > 0 && (gap == 0 || step < gap)) gap = step;
    }
    return gap;
}

std::size_t DistinctPlaces(std::vector<double> places) {
    std::sort(places.begin(), places.end());
    return static_cast<std::size_t>(std::unique(places.begin(), places.end()) - places.begin());
}

}  // namespace

// The wiggle and the density are both scaled by the trace's own mean and peak, so strong and weak
// traces look alike. An empty trace returns early with no points and a sample count of 0, which
// the drawing code tests for.
ProfileTrace SummariseForProfile(const Int16Trace& input, const TracePick& pick) {
    ProfileTrace t;
    t.samples = input.samples.size();
    t.sampleInterval = input.sampleInterval;
    t.delay = input.delay;
    // An accepted pick without slots counts as rejected, which also guards the access to the first
    // slot; later slots are not shown.
    t.picked = pick.accepted && !pick.slots.empty();
    if (t.picked) t.onsetIndex = pick.slots.front().onsetIndex;
    if (input.samples.empty()) return t;
    const Level level = LevelOf(input.samples);
    const auto deviation = [&](double value) { return std::clamp((value - level.mean) / level.peak, -1.0, 1.0); };
    for (const Point& p : ThinForDisplay(input.samples, kWiggleRows)) {
        t.wiggle.push_back({static_cast<float>(p.index), static_cast<float>(deviation(p.value))});
    }
    const std::size_t points = std::min(t.samples, kDensityPoints);
    t.density.resize(points);
    for (std::size_t j = 0; j < points; ++j) {
        // Integer scaling takes in both ends: j = 0 reads the first sample and j = points - 1 the
        // last. DensityAt applies the reverse mapping.
        const std::size_t i = points == t.samples ? j : j * (t.samples - 1) / (points - 1);
        t.density[j] = static_cast<std::int8_t>(std::lround(deviation(input.samples[i]) * 127.0));
    }
    return t;
}

// The first call sets both ends outright, so the initial values never enter the range.
void ProfileCollector::Range::Take(double a, double b) {
    low = any ? std::min(low, a) : a;
    high = any ? std::max(high, b) : b;
    any = true;
}

// Run order has no place of its own; Add then uses the trace's index among the marks.
std::optional<double> ProfileCollector::PlaceOf(const ProfileTrace& trace) const {
    switch (axis_) {
        case ProfileAxis::kDepth: return trace.receiverDepth;
        case ProfileAxis::kOffset: return trace.offset;
        case ProfileAxis::kOrder: break;
    }
    return std::nullopt;
}

std::string ProfileCollector::PlacedText() const {
    if (axis_ == ProfileAxis::kOrder) return "";
    const std::string what = axis_ == ProfileAxis::kDepth ? "receiver depth" : "offset";
    // The leading "; " gives DrawWrapped a place to break when this is appended to the subtitle.
    std::string text = "; traces placed by " + what;
    if (unplaced_ > 0) {
        text += "; " + std::to_string(unplaced_) + (unplaced_ == 1 ? " trace" : " traces") + " without one left out";
    }
    return text;
}

void ProfileCollector::Add(ProfileTrace trace, std::size_t file) {
    // Counts the marks so far, not the traces offered, so a trace left out for want of a place
    // leaves no gap in the numbering.
    const std::size_t index = marks_.size();
    const std::optional<double> place = PlaceOf(trace);
    if (axis_ != ProfileAxis::kOrder && !place) {
        ++unplaced_;
        return;
    }
    Mark mark{static_cast<std::uint32_t>(file), trace.picked, static_cast<float>(trace.onsetIndex),
              std::numeric_limits<float>::quiet_NaN(), place.value_or(static_cast<double>(index))};
    // One trace without a sample interval puts the whole picture on the sample index, since the
    // traces share one vertical axis.
    everyTraceTimed_ = everyTraceTimed_ && trace.sampleInterval.has_value();
    if (trace.samples > 0) {
        const double last = static_cast<double>(trace.samples - 1);
        indexRange_.Take(0, last);
        if (trace.sampleInterval) {
            const double dt = *trace.sampleInterval;
            timeRange_.Take(trace.delay * 1e3, (trace.delay + last * dt) * 1e3);
            if (trace.picked) mark.onsetMs = static_cast<float>((trace.delay + trace.onsetIndex * dt) * 1e3);
        }
    }
    marks_.push_back(mark);

    // Only every stride_-th trace is kept, so memory stays bounded however long the run.
    if (index % stride_ == 0) {
        ProfileTrace kept = trace;
        kept.wiggle.clear();
        kept.wiggle.shrink_to_fit();
        density_.push_back(std::move(kept));
        if (density_.size() == 2 * kMaxDensityColumns) {
            // When 8192 are held, the even entries move down and the stride doubles. After the
            // first time, traces 0, 2, 4 up to 8190 remain with stride 2, and trace 8192 is the
            // next one kept. Entry 0 stays where it is, so the loop starts at 1.
            for (std::size_t k = 1; 2 * k < density_.size(); ++k) density_[k] = std::move(density_[2 * k]);
            density_.resize(kMaxDensityColumns);
            stride_ *= 2;
        }
    }
    if (index < kMaxWiggleTraces) {
        trace.density.clear();
        trace.density.shrink_to_fit();
        wiggles_.push_back(std::move(trace));
    } else if (!wiggles_.empty()) {
        // One trace over the limit means Write will use the density image, so the wiggles gathered
        // so far are released.
        wiggles_.clear();
        wiggles_.shrink_to_fit();
    }
}

void ProfileCollector::Write(const std::string& path) const {
    const std::size_t n = marks_.size();
    const bool wiggle = n <= kMaxWiggleTraces;
    const bool byGeometry = axis_ != ProfileAxis::kOrder;
    std::vector<double> places;
    for (const Mark& m : marks_) places.push_back(m.position);
    // Traces at one place share a column of the page.
    const std::size_t columnsNeeded = byGeometry ? DistinctPlaces(places) : n;
    const double perTrace = wiggle ? 16.0 : 1.0;
    // The 110 units are the margins that the frame leaves again below. A hundred wiggles need 110
    // + 1600 = 1710 units, within the limits.
    const double width = std::clamp(110 + perTrace * static_cast<double>(columnsNeeded), 700.0, 2400.0);
    Canvas canvas(path, width, kHeight);
    cairo_t* cr = canvas.context();

    const std::size_t accepted = static_cast<std::size_t>(
        std::count_if(marks_.begin(), marks_.end(), [](const Mark& m) { return m.picked; }));
    SetColour(cr, kInk);
    DrawText(cr, 16, 24,
             "First arrivals: " + std::to_string(n) + " traces, " + std::to_string(accepted) + " accepted, " +
                 std::to_string(n - accepted) + " rejected",
             14, Align::kLeft, true);
    const int lines = DrawWrapped(cr, 16, 44,
                                  std::string(wiggle ? "wiggle, positive lobes filled"
                                                     : "variable density, red positive, blue negative") +
                                      "; each trace scaled to its own peak; green: picked onsets; "
                                      "x above: rejected" + PlacedText(),
                                  11, width - 32);

    const TraceAxis axis{n > 0 && everyTraceTimed_};
    const Range& range = axis.useTime ? timeRange_ : indexRange_;
    // The frame starts below the wrapped subtitle: two lines put its top at 90, and the frame's
    // height shrinks by as much.
    const double top = 44 + 16.0 * lines + 14;
    // Half a step between places of margin on either side.
    const double gap = byGeometry ? SmallestGap(places) : 1.0;
    // In run order trace k is centred on k, so ten traces span -0.5 to 9.5.
    double xLow = -0.5, xHigh = std::max<double>(0.5, n - 0.5);
    if (byGeometry && n > 0) {
        xLow = *std::min_element(places.begin(), places.end()) - gap / 2;
        xHigh = *std::max_element(places.begin(), places.end()) + gap / 2;
        // With a single place the gap is 0 and both ends coincide; widening keeps the mapping from
        // dividing by zero.
        WidenRange(xLow, xHigh);
    }
    PlotFrame frame{80, top, width - 110, kHeight - top - 60, xLow, xHigh, range.low, range.high, true};
    WidenRange(frame.yMin, frame.yMax);
    // The width of one place on the page, to which the wiggle amplitude is scaled. A single place
    // has no gap and takes the full frame width.
    const double step = (gap > 0 ? gap : xHigh - xLow) * frame.width / (xHigh - xLow);  // page units

    cairo_save(cr);
    cairo_rectangle(cr, frame.left, frame.top, frame.width, frame.height);
    cairo_clip(cr);
    if (n > 0 && wiggle) {
        std::vector<double> xs;
        for (std::size_t k = 0; k < wiggles_.size(); ++k) xs.push_back(marks_[k].position);
        DrawWiggles(cr, frame, wiggles_, xs, 0.8 * step,
                    static_cast<double>(n) / static_cast<double>(std::max<std::size_t>(1, columnsNeeded)), axis);
    }
    if (n > 0 && !wiggle) {
        if (byGeometry) {
            // Each column shows the kept trace nearest its place, within half a step.
            std::vector<std::pair<double, const ProfileTrace*>> kept;
            // Adding and halving keep density_[j] on trace j * stride_, which is how its position
            // is found again.
            for (std::size_t j = 0; j < density_.size(); ++j) kept.emplace_back(marks_[j * stride_].position, &density_[j]);
            std::sort(kept.begin(), kept.end(),
                      [](const auto& a, const auto& b) { return a.first < b.first; });
            const int columns = static_cast<int>(std::min<double>(frame.width, kMaxDensityColumns));
            DrawDensity(cr, frame, columns, [&](int k, int all) -> const ProfileTrace* {
                const double x = xLow + (k + 0.5) / all * (xHigh - xLow);
                const auto next = std::lower_bound(kept.begin(), kept.end(), x,
                                                   [](const auto& a, double v) { return a.first < v; });
                const ProfileTrace* nearest = nullptr;
                // Half a gap, or half a page column if columns are wider than gaps, so that
                // closely spaced traces still colour the column they fall in. Farther off the
                // column stays grey.
                double distance = std::max(gap, (xHigh - xLow) / all) / 2;
                // In the sorted list only the neighbours on either side of x can be nearest; the
                // end iterator stands for a missing one.
                for (auto it : {next, next == kept.begin() ? kept.end() : next - 1}) {
                    if (it != kept.end() && std::fabs(it->first - x) <= distance) {
                        distance = std::fabs(it->first - x);
                        nearest = it->second;
                    }
                }
                return nearest;
            }, axis);
        } else {
            DrawDensity(cr, frame, static_cast<int>(std::min(n, kMaxDensityColumns)),
                        [&](int k, int all) {
                            // Spreads the columns evenly over the run, then takes the kept trace
                            // at or just before: with 10000 traces, 4096 columns and stride 2, the
                            // last column stands for trace 9997 and shows trace 9996.
                            const std::size_t run = static_cast<std::size_t>(k) * n / static_cast<std::size_t>(all);
                            return &density_[std::min(run / stride_, density_.size() - 1)];
                        },
                        axis);
        }
    }
    // File boundaries, where files are wide enough on the page to tell apart
    // (in run order: by geometry the files share their places).
    std::size_t files = n > 0 ? 1 : 0;
    for (std::size_t k = 1; k < n; ++k) files += marks_[k].file != marks_[k - 1].file ? 1 : 0;
    const bool boundaries = !byGeometry && files > 1 && frame.width / static_cast<double>(files) >= 12;
    SetColour(cr, {0.45, 0.45, 0.45});
    cairo_set_line_width(cr, 0.8);
    const double dashes[] = {3.0, 3.0};
    cairo_set_dash(cr, dashes, 2, 0);
    for (std::size_t k = 1; boundaries && k < n; ++k) {
        if (marks_[k].file == marks_[k - 1].file) continue;
        // A boundary lies halfway between the last trace of one file and the first of the next.
        cairo_move_to(cr, frame.X(k - 0.5), frame.top);
        cairo_line_to(cr, frame.X(k - 0.5), frame.top + frame.height);
    }
    cairo_stroke(cr);
    cairo_set_dash(cr, nullptr, 0, 0);
    // Ends the clipping to the frame; the crosses for rejected traces, the ticks and the titles
    // all lie outside it.
    cairo_restore(cr);

    // The picks as the page can show them: the traces of one file that fall
    // on one pixel column are one mark, spanning their onsets, so that a run
    // of any length draws no more marks than the page has columns.
    struct Column {
        double x;
        std::uint32_t file;
        bool picked, rejected;
        double low, high;
    };
    std::vector<std::size_t> order(n);
    for (std::size_t k = 0; k < n; ++k) order[k] = k;
    // Each file's picks along the axis, for its line.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return marks_[a].file != marks_[b].file ? marks_[a].file < marks_[b].file
                                                : marks_[a].position < marks_[b].position;
    });
    std::vector<Column> columns;
    for (std::size_t k : order) {
        const Mark& m = marks_[k];
        // Rounding to whole page units makes the equality test below exact and decides which
        // traces share a mark.
        const double x = std::round(frame.X(m.position));
        if (columns.empty() || columns.back().x != x || columns.back().file != m.file) {
            columns.push_back({x, m.file, false, false, 0, 0});
        }
        Column& c = columns.back();
        if (!m.picked) {
            c.rejected = true;
            continue;
        }
        // onsetMs is set only for timed traces and is NaN otherwise; the time axis is chosen only
        // when all are timed.
        const double y = frame.Y(axis.useTime ? m.onsetMs : m.onsetIndex);
        c.low = c.picked ? std::min(c.low, y) : y;
        c.high = c.picked ? std::max(c.high, y) : y;
        // Set last, because the two lines above use the old value to tell the first pick of a
        // column from later ones.
        c.picked = true;
    }
    // One line per file: a rejected trace or the next file breaks it.
    SetColour(cr, kPick);
    cairo_set_line_width(cr, 2.0);
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const Column& c = columns[i];
        if (!c.picked) continue;
        // A column holding both a pick and a rejection breaks the line on both sides, yet its own
        // vertical span is still drawn.
        const bool joined = i > 0 && columns[i - 1].picked && !columns[i - 1].rejected && !c.rejected &&
                            columns[i - 1].file == c.file;
        if (joined) cairo_line_to(cr, c.x, c.low); else cairo_move_to(cr, c.x, c.low);
        cairo_line_to(cr, c.x, c.high);
    }
    cairo_stroke(cr);
    // Dots closer than 4 units would run into one another, so the line alone is drawn then.
    const bool dots = n > 0 && (byGeometry ? step : frame.width / static_cast<double>(n)) >= 4;
    for (const Column& c : columns) {
        if (c.picked && dots) {
            // A full circle at the smallest page y of the column, which is its earliest onset
            // because the axis grows downwards.
            cairo_arc(cr, c.x, c.low, 2.5, 0, 4 * std::acos(0.0));
            cairo_fill(cr);
        }
        if (c.rejected) {
            SetColour(cr, kInk);
            const double y = frame.top - 9;
            cairo_move_to(cr, c.x - 3.5, y - 3.5);
            cairo_line_to(cr, c.x + 3.5, y + 3.5);
            cairo_move_to(cr, c.x - 3.5, y + 3.5);
            cairo_line_to(cr, c.x + 3.5, y - 3.5);
            cairo_stroke(cr);
            // The next column's dot needs the pick colour again.
            SetColour(cr, kPick);
        }
    }
    const char* xTitle = axis_ == ProfileAxis::kDepth    ? "receiver depth (m)"
                         : axis_ == ProfileAxis::kOffset ? "offset (m)"
                                                          : "trace (run order)";
    DrawAxes(cr, frame, xTitle, axis.useTime ? "time (ms)" : "sample index");
    canvas.Finish();
}

}  // namespace calfirst_picking
