/*
 * Puts text, ticks and axes on a cairo context and does the arithmetic behind them. The two axis
 * functions ask RoundTicks for positions, take the step from the first two ticks, let TickText
 * choose the decimals from that step and set each label with DrawText. Wrapping measures with the
 * same font, size and weight that DrawText selects, so the measured widths hold when the line is
 * drawn. WidenRange belongs before a PlotFrame is used, because the frame's mapping divides by the
 * data range.
 */
#include "picking/plots/plot_frame.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace calfirst_picking {

void SetColour(cairo_t* cr, Colour colour, double alpha) {
    cairo_set_source_rgba(cr, colour.r, colour.g, colour.b, alpha);
}

void DrawText(cairo_t* cr, double x, double y, const std::string& text, double size, Align align,
              bool bold) {
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    double start = x;
    // The advance is the distance the pen moves, so aligned text is placed by its set width rather
    // than by the ink of its outer letters.
    if (align == Align::kCentre) start = x - extents.x_advance / 2;
    if (align == Align::kRight) start = x - extents.x_advance;
    cairo_move_to(cr, start, y);
    cairo_show_text(cr, text.c_str());
}

int DrawWrapped(cairo_t* cr, double x, double y, const std::string& text, double size, double width) {
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    const auto fits = [&](const std::string& line) {
        cairo_text_extents_t extents;
        cairo_text_extents(cr, line.c_str(), &extents);
        return extents.x_advance <= width;
    };
    int lines = 0;
    std::string line;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t split = text.find("; ", pos);
        // The semicolon stays at the end of its piece and the space after it is dropped, so "a; b"
        // gives the pieces "a;" and "b". A line is broken only before a piece, so one piece wider
        // than the width is still drawn whole.
        const std::size_t end = split == std::string::npos ? text.size() : split + 1;
        const std::string piece = text.substr(pos, end - pos);
        pos = split == std::string::npos ? text.size() : split + 2;
        if (!line.empty() && !fits(line + " " + piece)) {
            DrawText(cr, x, y + 1.45 * size * lines++, line, size);
            line.clear();
        }
        line += (line.empty() ? "" : " ") + piece;
    }
    if (!line.empty()) DrawText(cr, x, y + 1.45 * size * lines++, line, size);
    return lines;
}

std::vector<std::string> WrapAtSpaces(const std::string& text, double size, bool bold, double width) {
    // Text can only be measured through a context, so a one-pixel surface serves as a ruler and is
    // never drawn on. Both objects are released before returning.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* cr = cairo_create(surface);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    const auto fits = [&](const std::string& line) {
        cairo_text_extents_t extents;
        cairo_text_extents(cr, line.c_str(), &extents);
        return extents.x_advance <= width;
    };
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t space = text.find(' ', pos);
        const std::size_t end = space == std::string::npos ? text.size() : space;
        const std::string word = text.substr(pos, end - pos);
        // After the last word this lands one past the end of the text, which ends the loop.
        pos = end + 1;
        if (!line.empty() && !fits(line + " " + word)) {
            lines.push_back(line);
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    if (!line.empty()) lines.push_back(line);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return lines;
}

std::vector<double> RoundTicks(double low, double high, int count) {
    std::vector<double> ticks;
    const double span = high - low;
    // Written as a negation so that a NaN span also returns no ticks, as an empty or reversed
    // range does.
    if (!(span > 0) || count < 1) return ticks;
    const double raw = span / count;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    double step = power;
    // The first of these multiples that reaches the raw step wins. A span of 700 with count 8
    // gives a raw step of 87.5 and a power of 10, so 10, 20 and 50 are passed over and the step is
    // 100.
    for (double m : {1.0, 2.0, 5.0, 10.0}) {
        step = m * power;
        if (step >= raw) break;
    }
    // Repeated addition gathers rounding error: the slack keeps a last tick that lands just above
    // the upper end, and a tick that misses zero by a hair is set to zero so that its label has no
    // minus sign.
    for (double t = std::ceil(low / step) * step; t <= high + step * 1e-9; t += step) {
        ticks.push_back(std::fabs(t) < step * 1e-9 ? 0.0 : t);
    }
    return ticks;
}

std::string TickText(double value, double step) {
    // A step of 0.05 gives 1.30, rounded up to two decimals. The small subtraction keeps a step of
    // 0.1, whose logarithm may come out just over 1, at one decimal instead of two.
    const int decimals = step >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

void DrawAxes(cairo_t* cr, const PlotFrame& frame, const std::string& xTitle, const std::string& yTitle) {
    const Colour ink{0.15, 0.15, 0.15};
    SetColour(cr, ink);
    cairo_set_line_width(cr, 1.0);
    cairo_rectangle(cr, frame.left, frame.top, frame.width, frame.height);
    cairo_stroke(cr);

    const std::vector<double> xs = RoundTicks(frame.xMin, frame.xMax, 8);
    const double xStep = xs.size() > 1 ? xs[1] - xs[0] : 1.0;
    for (double x : xs) {
        const double px = frame.X(x);
        cairo_move_to(cr, px, frame.top + frame.height);
        cairo_line_to(cr, px, frame.top + frame.height + 4);
        cairo_stroke(cr);
        DrawText(cr, px, frame.top + frame.height + 16, TickText(x, xStep), 10, Align::kCentre);
    }
    const std::vector<double> ys = RoundTicks(frame.yMin, frame.yMax, 6);
    const double yStep = ys.size() > 1 ? ys[1] - ys[0] : 1.0;
    for (double y : ys) {
        const double py = frame.Y(y);
        cairo_move_to(cr, frame.left - 4, py);
        cairo_line_to(cr, frame.left, py);
        cairo_stroke(cr);
        DrawText(cr, frame.left - 6, py + 3.5, TickText(y, yStep), 10, Align::kRight);
    }
    DrawText(cr, frame.left + frame.width / 2, frame.top + frame.height + 34, xTitle, 11, Align::kCentre);
    cairo_save(cr);
    cairo_translate(cr, 14, frame.top + frame.height / 2);
    // The arc cosine of zero is a quarter turn; negated, it makes the title read upwards. The
    // translation before it puts the turning point at the middle of the frame's height.
    cairo_rotate(cr, -std::acos(0.0));
    DrawText(cr, 0, 0, yTitle, 11, Align::kCentre);
    cairo_restore(cr);
}

void DrawTopAxis(cairo_t* cr, const PlotFrame& frame, double low, double high, const std::string& title) {
    SetColour(cr, {0.15, 0.15, 0.15});
    cairo_set_line_width(cr, 1.0);
    const std::vector<double> ticks = RoundTicks(std::min(low, high), std::max(low, high), 8);
    const double step = ticks.size() > 1 ? ticks[1] - ticks[0] : 1.0;
    for (double value : ticks) {
        // The difference keeps its sign, so a scale that falls from left to right works: from 100
        // to 0, the value 25 lands at three quarters of the width. Only the tick search needs the
        // ends sorted.
        const double px = frame.left + (value - low) / (high - low) * frame.width;
        cairo_move_to(cr, px, frame.top);
        cairo_line_to(cr, px, frame.top - 4);
        cairo_stroke(cr);
        DrawText(cr, px, frame.top - 7, TickText(value, step), 10, Align::kCentre);
    }
    DrawText(cr, frame.left + frame.width, frame.top - 20, title, 10, Align::kRight);
}

void WidenRange(double& low, double& high) {
    if (high > low) return;
    // A flat range at 50 becomes 45 to 55, and one at 0 becomes -1 to 1.
    const double pad = std::max(1.0, std::fabs(low) * 0.1);
    low -= pad;
    high += pad;
}

std::vector<Point> ThinForDisplay(const std::vector<std::int16_t>& samples, std::size_t columns) {
    std::vector<Point> points;
    const std::size_t n = samples.size();
    // Thinning yields up to two points a column, so a trace no longer than that gains nothing from
    // it. Past this test every run holds at least two samples.
    if (columns == 0 || n <= 2 * columns) {
        for (std::size_t i = 0; i < n; ++i) points.push_back({static_cast<double>(i), double(samples[i])});
        return points;
    }
    for (std::size_t c = 0; c < columns; ++c) {
        const std::size_t first = c * n / columns;
        const std::size_t last = (c + 1) * n / columns;
        std::size_t low = first, high = first;
        for (std::size_t i = first; i < last; ++i) {
            if (samples[i] < samples[low]) low = i;
            if (samples[i] > samples[high]) high = i;
        }
        // The two extremes are emitted in sample order so that the line never runs backwards; a
        // run of equal samples gives one point.
        const std::size_t a = std::min(low, high), b = std::max(low, high);
        points.push_back({static_cast<double>(a), double(samples[a])});
        if (b != a) points.push_back({static_cast<double>(b), double(samples[b])});
    }
    return points;
}

}  // namespace calfirst_picking
