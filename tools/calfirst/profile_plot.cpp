#include "profile_plot.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "canvas.h"
#include "plot_frame.h"

namespace calfirst_tool {
namespace {

constexpr double kHeight = 820;
// Far more traces than the page has pixels are shown by a sample of them;
// cairo images are limited to 32767 pixels a side in any case.
constexpr std::size_t kMaxDensityColumns = 4096;
const Colour kPick{0.85, 0.05, 0.05};
const Colour kInk{0.05, 0.05, 0.05};

struct TraceAxis {
    bool useTime;
    double Of(const Int16Trace& in, double index) const {
        return useTime ? (in.delay + index * *in.sampleInterval) * 1e3 : index;
    }
    double IndexAt(const Int16Trace& in, double value) const {
        return useTime ? (value / 1e3 - in.delay) / *in.sampleInterval : value;
    }
};

struct Level {
    double mean = 0, peak = 1;  // peak deviation from the mean, never 0
};

Level LevelOf(const Int16Trace& in) {
    Level level;
    if (in.samples.empty()) return level;
    double sum = 0;
    for (std::int16_t s : in.samples) sum += s;
    level.mean = sum / static_cast<double>(in.samples.size());
    double peak = 0;
    for (std::int16_t s : in.samples) peak = std::max(peak, std::fabs(s - level.mean));
    level.peak = peak > 0 ? peak : 1;
    return level;
}

void DrawWiggles(cairo_t* cr, const PlotFrame& frame, const std::vector<ProfileEntry>& entries,
                 const TraceAxis& axis) {
    const double amplitude = 0.8 * frame.width / static_cast<double>(entries.size());
    for (std::size_t k = 0; k < entries.size(); ++k) {
        const Int16Trace& in = *entries[k].input;
        if (in.samples.empty()) continue;
        const Level level = LevelOf(in);
        const double centre = frame.X(static_cast<double>(k));
        const std::vector<Point> points = ThinForDisplay(in.samples, static_cast<std::size_t>(frame.height));
        const auto deflection = [&](const Point& p) { return (p.value - level.mean) / level.peak * amplitude; };

        SetColour(cr, kInk, 0.85);
        cairo_move_to(cr, centre, frame.Y(axis.Of(in, points.front().index)));
        for (const Point& p : points) {
            cairo_line_to(cr, centre + std::max(0.0, deflection(p)), frame.Y(axis.Of(in, p.index)));
        }
        cairo_line_to(cr, centre, frame.Y(axis.Of(in, points.back().index)));
        cairo_close_path(cr);
        cairo_fill(cr);

        SetColour(cr, kInk);
        cairo_set_line_width(cr, 0.6);
        for (std::size_t i = 0; i < points.size(); ++i) {
            const double x = centre + deflection(points[i]), y = frame.Y(axis.Of(in, points[i].index));
            if (i == 0) cairo_move_to(cr, x, y); else cairo_line_to(cr, x, y);
        }
        cairo_stroke(cr);
    }
}

void DrawDensity(cairo_t* cr, const PlotFrame& frame, const std::vector<ProfileEntry>& entries,
                 const TraceAxis& axis) {
    const std::size_t n = entries.size();
    const int columns = static_cast<int>(std::min(n, kMaxDensityColumns));
    const int rows = static_cast<int>(std::min(frame.height, 2000.0));
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, columns, rows);
    if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
        const cairo_status_t status = cairo_surface_status(image);
        cairo_surface_destroy(image);
        throw std::runtime_error(cairo_status_to_string(status));
    }
    cairo_surface_flush(image);
    unsigned char* pixels = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    for (int k = 0; k < columns; ++k) {
        const Int16Trace& in = *entries[static_cast<std::size_t>(k) * n / static_cast<std::size_t>(columns)].input;
        const Level level = LevelOf(in);
        for (int r = 0; r < rows; ++r) {
            const double value = frame.yMin + (r + 0.5) / rows * (frame.yMax - frame.yMin);
            const double index = std::round(axis.IndexAt(in, value));
            double red = 0.85, green = 0.85, blue = 0.85;  // no sample here
            if (index >= 0 && index < static_cast<double>(in.samples.size())) {
                const double d = std::clamp(
                    (in.samples[static_cast<std::size_t>(index)] - level.mean) / level.peak, -1.0, 1.0);
                red = d < 0 ? 1 + d : 1;
                blue = d > 0 ? 1 - d : 1;
                green = 1 - std::fabs(d);
            }
            std::uint32_t* pixel = reinterpret_cast<std::uint32_t*>(pixels + r * stride) + k;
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
    cairo_pattern_set_filter(cairo_get_source(cr),
                             frame.width >= columns ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(image);
}

void DrawFileBoundaries(cairo_t* cr, const PlotFrame& frame, const std::vector<ProfileEntry>& entries) {
    SetColour(cr, {0.45, 0.45, 0.45});
    cairo_set_line_width(cr, 0.8);
    const double dashes[] = {3.0, 3.0};
    cairo_set_dash(cr, dashes, 2, 0);
    for (std::size_t k = 1; k < entries.size(); ++k) {
        if (entries[k].file == entries[k - 1].file) continue;
        const double x = frame.X(k - 0.5);
        cairo_move_to(cr, x, frame.top);
        cairo_line_to(cr, x, frame.top + frame.height);
    }
    cairo_stroke(cr);
    cairo_set_dash(cr, nullptr, 0, 0);
}

void DrawPicks(cairo_t* cr, const PlotFrame& frame, const std::vector<ProfileEntry>& entries,
               const TraceAxis& axis) {
    SetColour(cr, kPick);
    cairo_set_line_width(cr, 2.0);
    bool penDown = false;
    for (std::size_t k = 0; k < entries.size(); ++k) {
        const TracePick& pick = *entries[k].pick;
        // One line per file: a rejected trace or the next file breaks it.
        if (k > 0 && entries[k].file != entries[k - 1].file) penDown = false;
        if (!pick.accepted || pick.slots.empty()) {
            penDown = false;
            continue;
        }
        const double x = frame.X(static_cast<double>(k));
        const double y = frame.Y(axis.Of(*entries[k].input, pick.slots.front().onsetIndex));
        if (penDown) cairo_line_to(cr, x, y); else cairo_move_to(cr, x, y);
        penDown = true;
    }
    cairo_stroke(cr);
    for (std::size_t k = 0; k < entries.size(); ++k) {
        const TracePick& pick = *entries[k].pick;
        const double x = frame.X(static_cast<double>(k));
        if (pick.accepted && !pick.slots.empty()) {
            cairo_arc(cr, x, frame.Y(axis.Of(*entries[k].input, pick.slots.front().onsetIndex)), 2.5, 0,
                      4 * std::acos(0.0));
            cairo_fill(cr);
        } else {
            const double y = frame.top - 9;
            cairo_move_to(cr, x - 3.5, y - 3.5);
            cairo_line_to(cr, x + 3.5, y + 3.5);
            cairo_move_to(cr, x - 3.5, y + 3.5);
            cairo_line_to(cr, x + 3.5, y - 3.5);
            cairo_stroke(cr);
        }
    }
}

}  // namespace

void WriteProfilePlot(const std::string& path, const std::vector<ProfileEntry>& entries) {
    const std::size_t n = entries.size();
    const bool wiggle = n <= kMaxWiggleTraces;
    const double perTrace = wiggle ? 16.0 : 1.0;
    const double width = std::clamp(110 + perTrace * static_cast<double>(n), 700.0, 2400.0);
    Canvas canvas(path, width, kHeight);
    cairo_t* cr = canvas.context();

    TraceAxis axis{n > 0};
    std::size_t accepted = 0;
    for (const ProfileEntry& e : entries) {
        axis.useTime = axis.useTime && e.input->sampleInterval.has_value();
        accepted += e.pick->accepted ? 1 : 0;
    }
    PlotFrame frame{80, 70, width - 110, kHeight - 130, -0.5, std::max<double>(0.5, n - 0.5), 0, 1, true};
    frame.yMin = std::numeric_limits<double>::max();
    frame.yMax = std::numeric_limits<double>::lowest();
    for (const ProfileEntry& e : entries) {
        if (e.input->samples.empty()) continue;
        frame.yMin = std::min(frame.yMin, axis.Of(*e.input, 0));
        frame.yMax = std::max(frame.yMax, axis.Of(*e.input, e.input->samples.size() - 1.0));
    }
    if (frame.yMin > frame.yMax) frame.yMin = frame.yMax = 0;
    WidenRange(frame.yMin, frame.yMax);

    SetColour(cr, kInk);
    DrawText(cr, 16, 24,
             "First arrivals: " + std::to_string(n) + " traces, " + std::to_string(accepted) + " accepted, " +
                 std::to_string(n - accepted) + " rejected",
             14, Align::kLeft, true);
    DrawText(cr, 16, 44,
             std::string(wiggle ? "wiggle, positive lobes filled" : "variable density, red positive, blue negative") +
                 "; each trace scaled to its own peak; red line: picked onset; x above: rejected",
             11);

    cairo_save(cr);
    cairo_rectangle(cr, frame.left, frame.top, frame.width, frame.height);
    cairo_clip(cr);
    if (wiggle) DrawWiggles(cr, frame, entries, axis); else DrawDensity(cr, frame, entries, axis);
    DrawFileBoundaries(cr, frame, entries);
    cairo_restore(cr);
    DrawPicks(cr, frame, entries, axis);
    DrawAxes(cr, frame, "trace (run order)", axis.useTime ? "time (ms)" : "sample index");
    canvas.Finish();
}

}  // namespace calfirst_tool
