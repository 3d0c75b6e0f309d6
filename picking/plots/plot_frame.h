// Shared pieces of the pictures: the data-to-page mapping, axes with
// rounded ticks, text, and thinning a long trace to what a page can show.
#ifndef CALFIRST_PLOTS_PLOT_FRAME_H
#define CALFIRST_PLOTS_PLOT_FRAME_H

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace calfirst_picking {

struct PlotFrame {
    double left, top, width, height;  // page units
    double xMin, xMax, yMin, yMax;    // data range shown
    bool yDown = false;               // y grows downwards (time in a profile)

    double X(double x) const { return left + (x - xMin) / (xMax - xMin) * width; }
    double Y(double y) const {
        const double f = (y - yMin) / (yMax - yMin);
        return yDown ? top + f * height : top + height - f * height;
    }
};

struct Colour {
    double r, g, b;
};
void SetColour(cairo_t* cr, Colour colour, double alpha = 1.0);

enum class Align { kLeft, kCentre, kRight };
void DrawText(cairo_t* cr, double x, double y, const std::string& text, double size,
              Align align = Align::kLeft, bool bold = false);

// The text broken after its "; " into lines no wider than `width`, each
// `1.45 * size` below the last; returns the number of lines.
int DrawWrapped(cairo_t* cr, double x, double y, const std::string& text, double size, double width);

// The text broken at spaces into lines no wider than `width` as DrawText
// sets them, measured before any picture exists, so that its height can
// make room for them.
std::vector<std::string> WrapAtSpaces(const std::string& text, double size, bool bold, double width);

// About `count` ticks at 1, 2 or 5 times a power of ten inside [low, high].
std::vector<double> RoundTicks(double low, double high, int count);
std::string TickText(double value, double step);

// Frame box, ticks, tick labels and axis titles.
void DrawAxes(cairo_t* cr, const PlotFrame& frame, const std::string& xTitle, const std::string& yTitle);

// A second x scale along the top of the frame, `low` at its left edge and
// `high` at its right, with its title at the top right.
void DrawTopAxis(cairo_t* cr, const PlotFrame& frame, double low, double high, const std::string& title);

// [low, high] widened so a flat or empty range still shows.
void WidenRange(double& low, double& high);

// Minimum and maximum of each run of samples that falls on one of `columns`
// page columns, as (index, value) points in order; the trace itself when it
// is short enough.
struct Point {
    double index, value;
};
std::vector<Point> ThinForDisplay(const std::vector<std::int16_t>& samples, std::size_t columns);

}  // namespace calfirst_picking

#endif
