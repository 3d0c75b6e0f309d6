/*
 * Draws one trace and its pick as a single picture on a cairo canvas. WriteTracePlot settles the
 * picture's height, the stretch of trace shown and the value range, then hands the resulting frame
 * to the drawing helpers. TraceAxis turns a sample index into an x value and the frame turns that
 * into a page position, so marks placed by index go through both. Inside the clipped frame the
 * layers go from back to front: window shading, half-wave boxes, waveform, pick marks. Axes,
 * labels and warnings follow once the clip is lifted. The helpers share the cairo context, whose
 * colour, line width and dashes last from one call to the next.
 */
#include "picking/plots/trace_plot.h"

#include <algorithm>
#include <cmath>

#include "picking/plots/canvas.h"
#include "picking/plots/explain_panel.h"
#include "picking/number_text.h"
#include "picking/plots/palette.h"
#include "picking/plots/plot_frame.h"

namespace calfirst_picking {
namespace {

// kHeight is the height before growth: rows for warnings and a manual pick, and the explain panel,
// are added below it.
constexpr double kWidth = 1000, kHeight = 520;
const Colour kManual{0.12, 0.37, 0.84};
const Colour kHalfWave{0.95, 0.60, 0.10};
const Colour kWarning{0.70, 0.35, 0.0};
const Colour kWindow{0.55, 0.70, 0.95};

// A pick's mark and words in the colour of its grade.
Colour GradeColour(Grade grade) {
    switch (grade) {
        case Grade::kGood: return kGoodGreen;
        case Grade::kFair: return kFairOrange;
        case Grade::kPoor: break;
    }
    // Poor leaves the switch to end here, so a value outside the listed grades gets a colour too.
    return kRejectedRed;
}

// The stretch shown: a window given by hand is the whole picture; an aimed
// one is shaded with as much again of the trace either side, so that its
// place in the trace shows and the arrival stays large enough to read.
std::pair<std::size_t, std::size_t> ShownRange(const TracePick& pick, std::size_t count) {
    // Takes a signed index because an aimed window widened to the left can start below zero, which
    // an unsigned type would wrap to a huge number.
    const auto clip = [count](std::int64_t index) {
        return static_cast<std::size_t>(std::clamp<std::int64_t>(index, 0, static_cast<std::int64_t>(count)));
    };
    // An empty window says nothing about where to look, so the whole trace is shown.
    if (pick.end <= pick.first) return {0, count};
    if (pick.windowSource == kGivenWindow) return {clip(pick.first), clip(pick.end)};
    if (pick.windowSource != kAimedWindow) return {0, count};
    const std::int64_t width = pick.end - pick.first;
    // With 1000 samples, a window of 400 to 600 shows 200 to 800, while one of 100 to 300 would
    // start at -100 and is cut to 0 to 500. The ends are exclusive.
    return {clip(pick.first - width), clip(pick.end + width)};
}

// The x axis: milliseconds, delay included, when the interval is known;
// else the sample index.
struct TraceAxis {
    // A reference, so the trace has to outlive the axis.
    const Int16Trace& in;
    bool inTime() const { return in.sampleInterval.has_value(); }
    // Delay and interval are in seconds, hence the factor 1e3: with a delay of 0.01 s and an
    // interval of 0.0005 s, index 100 lies at 60 ms. The index is a double so that fractional
    // positions, such as the end of a half-wave, can be placed too.
    double X(double index) const { return inTime() ? (in.delay + index * *in.sampleInterval) * 1e3 : index; }
};

std::string Header(const TracePlotInput& plot) {
    const Int16Trace& in = *plot.input;
    std::string text = std::to_string(in.samples.size()) + " samples";
    if (in.sampleInterval) text += ", dt " + SignificantText(*in.sampleInterval, 6) + " s";
    if (in.scale != 1.0) text += ", scale " + SignificantText(in.scale, 6) + " per file unit";
    const TracePick& pick = *plot.pick;
    // Only part of the trace was analysed if the window starts after sample 0 or, being non-empty,
    // ends before the last one. The end is exclusive, so the texts below print end - 1 as the last
    // sample.
    const bool part = pick.first > 0 || (pick.end > pick.first && static_cast<std::size_t>(pick.end) < in.samples.size());
    if (part && pick.windowSource == kGivenWindow) {
        text += "; --window: samples " + std::to_string(pick.first) + " to " + std::to_string(pick.end - 1) +
                " analysed";
    } else if (part) {
        text += "; --window auto: samples " + std::to_string(pick.first) + " to " + std::to_string(pick.end - 1) +
                " analysed (shaded) of 0 to " + std::to_string(in.samples.size() - 1);
    }
    return text;
}

// Samples [from, to) of the trace.
void DrawWave(cairo_t* cr, const PlotFrame& frame, const TraceAxis& axis, std::size_t from, std::size_t to) {
    const bool whole = from == 0 && to == axis.in.samples.size();
    // Thinned with the frame's width as the target, since a long trace has far more samples than
    // the picture has columns to show them in.
    const std::vector<Point> points =
        ThinForDisplay(whole ? axis.in.samples
                             : std::vector<std::int16_t>(axis.in.samples.begin() + from, axis.in.samples.begin() + to),
                       static_cast<std::size_t>(frame.width));
    SetColour(cr, kWaveBlue);
    cairo_set_line_width(cr, 1.0);
    for (std::size_t i = 0; i < points.size(); ++i) {
        // The thinned points count from the start of the stretch, so from is added back before the
        // axis sees them. Without it a windowed wave would be drawn too far left of its marks.
        const double x = frame.X(axis.X(points[i].index + static_cast<double>(from))), y = frame.Y(points[i].value);
        if (i == 0) cairo_move_to(cr, x, y); else cairo_line_to(cr, x, y);
    }
    cairo_stroke(cr);
}

// Later slots are fainter, so that slot 0 stands out where marks overlap.
double SlotAlpha(const SlotPick& slot) { return slot.slot == 0 ? 1.0 : 0.55; }

// The box spans the feature's width from the onset over the full height. Its opacity is multiplied
// by the slot's, giving 0.25 for slot 0 and about 0.14 for the others, and it is drawn before the
// wave so that the wave stays on top.
void DrawHalfWave(cairo_t* cr, const PlotFrame& frame, const TraceAxis& axis, const SlotPick& slot) {
    const double onsetX = frame.X(axis.X(slot.onsetIndex));
    const double endX = frame.X(axis.X(slot.onsetIndex + slot.featureWidth));
    SetColour(cr, kHalfWave, 0.25 * SlotAlpha(slot));
    cairo_rectangle(cr, onsetX, frame.top, endX - onsetX, frame.height);
    cairo_fill(cr);
}

const double kBaselineDashes[] = {6.0, 4.0};

void DrawMarks(cairo_t* cr, const PlotFrame& frame, const TraceAxis& axis, const SlotPick& slot, int periodSamples) {
    const Int16Trace& in = axis.in;
    const double alpha = SlotAlpha(slot);
    const double onsetX = frame.X(axis.X(slot.onsetIndex));
    const double endX = frame.X(axis.X(slot.onsetIndex + slot.featureWidth));

    // The dashes start two periods before the onset, the stretch BaselineBefore averages: for an
    // onset at 500 and a period of 40 samples that is 420. They run on to the half-wave's end or
    // the peak, whichever is further right, so that the peak's height can be read against them.
    const double baseline = BaselineBefore(in, slot.onsetIndex, periodSamples);
    const double baseFrom = std::max(0.0, double(slot.onsetIndex) - 2.0 * periodSamples);
    SetColour(cr, kInk, alpha);
    cairo_set_line_width(cr, 1.6);
    cairo_set_dash(cr, kBaselineDashes, 2, 0);
    cairo_move_to(cr, frame.X(axis.X(baseFrom)), frame.Y(baseline));
    cairo_line_to(cr, std::max(endX, frame.X(axis.X(slot.peakIndex))), frame.Y(baseline));
    cairo_stroke(cr);
    // Dashes stay set in the context, so without this reset the onset line below would be dashed
    // as well.
    cairo_set_dash(cr, nullptr, 0, 0);

    SetColour(cr, GradeColour(slot.grade), alpha);
    cairo_set_line_width(cr, 1.6);
    cairo_move_to(cr, onsetX, frame.top);
    cairo_line_to(cr, onsetX, frame.top + frame.height);
    cairo_stroke(cr);

    // The dot's height is read from the samples, so a peak index outside the trace gets no dot.
    if (slot.peakIndex >= 0 && static_cast<std::size_t>(slot.peakIndex) < in.samples.size()) {
        SetColour(cr, kRejectedRed, alpha);
        // Four times acos(0) is two pi, a full circle.
        cairo_arc(cr, frame.X(axis.X(slot.peakIndex)), frame.Y(in.samples[slot.peakIndex]), 4.5, 0,
                  4 * std::acos(0.0));
        cairo_fill(cr);
    }
}

void DrawSlotLabel(cairo_t* cr, double x, double y, const SlotPick& slot) {
    std::string label = "slot " + std::to_string(slot.slot) + ": onset " + std::to_string(slot.onsetIndex);
    if (slot.onsetTime) label += " (" + SignificantText(*slot.onsetTime, 6) + " s)";
    label += ", peak " + std::to_string(slot.peakIndex) + " level " + SignificantText(slot.peakLevel, 6) +
             ", half-wave " + SignificantText(slot.featureWidth, 5) + " samples";
    if (slot.frequency) label += " (" + SignificantText(*slot.frequency, 5) + " Hz)";
    if (slot.snrDb) label += ", SNR " + SignificantText(*slot.snrDb, 3) + " dB";
    if (slot.verdict != "accepted") label += ", below --min-snr";
    SetColour(cr, {0, 0, 0});
    DrawText(cr, x, y, label, 11);
    // The grade follows in its own colour and weight, so it is a second text that starts where the
    // first one ends. Cairo measures with the font current in the context, so nothing may change
    // the font between drawing the label and this call.
    cairo_text_extents_t extents;
    cairo_text_extents(cr, label.c_str(), &extents);
    SetColour(cr, GradeColour(slot.grade));
    DrawText(cr, x + extents.x_advance, y, std::string(", ") + GradeName(slot.grade), 11, Align::kLeft, true);
}

// The analyst's onset, from --picks: a solid blue line over the whole height.
void DrawManualPick(cairo_t* cr, const PlotFrame& frame, const TraceAxis& axis, int onset) {
    SetColour(cr, kManual);
    cairo_set_line_width(cr, 2.5);
    // A solid line whatever dashes an earlier helper used.
    cairo_set_dash(cr, nullptr, 0, 0);
    const double x = frame.X(axis.X(onset));
    cairo_move_to(cr, x, frame.top);
    cairo_line_to(cr, x, frame.top + frame.height);
    cairo_stroke(cr);
}

void DrawPeriod(cairo_t* cr, const PlotFrame& frame, const TraceAxis& axis, const TracePick& pick, int onset,
                int periodSamples) {
    const double y = frame.top + 14;
    const double from = frame.X(axis.X(onset)), to = frame.X(axis.X(onset + periodSamples));
    SetColour(cr, kInk);
    cairo_set_line_width(cr, 1.2);
    cairo_move_to(cr, from, y - 5);
    cairo_line_to(cr, from, y + 5);
    cairo_move_to(cr, from, y);
    cairo_line_to(cr, to, y);
    cairo_move_to(cr, to, y - 5);
    cairo_line_to(cr, to, y + 5);
    cairo_stroke(cr);
    DrawText(cr, to + 6, y + 4,
             "period " + std::to_string(*pick.period) + " frame samples = " + std::to_string(periodSamples) +
                 " samples" + (pick.periodSource == "nominal" ? " (nominal: not measured)" : ""),
             10);
}

// What the marks mean, at the top right, off the waveform.
void DrawLegend(cairo_t* cr, double right, double y) {
    struct Item {
        const char* label;
        int shape;  // 0 line, 1 dot, 2 box, 3 dashes
        Colour colour;
    };
    const Item items[] = {{"onset", 0, kGoodGreen}, {"peak", 1, kRejectedRed}, {"half-wave", 2, kHalfWave},
                          {"baseline", 3, kInk}};
    double x = right;
    // Laid out from the right edge leftwards, because the widths are known only once measured;
    // going through the items backwards keeps their listed order when read from the left. With
    // right at 984 and a label 40 wide, the text starts at 944, its mark at 922, and the next
    // label ends at 908.
    for (auto it = std::rbegin(items); it != std::rend(items); ++it) {
        cairo_text_extents_t extents;
        // The font has to be chosen before measuring, or the widths would be those of whatever
        // text was drawn last.
        cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, 10);
        cairo_text_extents(cr, it->label, &extents);
        x -= extents.x_advance;
        SetColour(cr, {0, 0, 0});
        DrawText(cr, x, y, it->label, 10);
        const double mark = x - 22;
        SetColour(cr, it->colour, it->shape == 2 ? 0.35 : 1.0);
        cairo_set_line_width(cr, 1.6);
        switch (it->shape) {
            case 0:
                cairo_move_to(cr, mark + 9, y - 10);
                cairo_line_to(cr, mark + 9, y + 2);
                cairo_stroke(cr);
                break;
            case 1: cairo_arc(cr, mark + 9, y - 4, 4, 0, 4 * std::acos(0.0)); cairo_fill(cr); break;
            case 2: cairo_rectangle(cr, mark + 2, y - 10, 14, 12); cairo_fill(cr); break;
            default:
                cairo_set_dash(cr, kBaselineDashes, 2, 0);
                cairo_move_to(cr, mark, y - 4);
                cairo_line_to(cr, mark + 18, y - 4);
                cairo_stroke(cr);
                cairo_set_dash(cr, nullptr, 0, 0);
        }
        x = mark - 14;
    }
}

}  // namespace

// For an onset at 100 and a period of 10 this is the mean of samples 80 to 99. Near the start
// fewer samples are averaged: an onset at 5 uses 0 to 4. An empty trace gives 0.
double BaselineBefore(const Int16Trace& trace, int onset, int periodSamples) {
    const long count = static_cast<long>(trace.samples.size());
    if (count == 0) return 0.0;
    const long end = std::clamp<long>(onset, 0, count);
    // A period below 1 counts as 1, so a pick without a period still averages up to two samples.
    const long begin = std::max<long>(0, end - 2L * std::max(periodSamples, 1));
    // Happens only when the clamped onset is 0: nothing lies before it, so the first sample stands
    // in and the division below never sees zero.
    if (begin == end) return trace.samples[static_cast<std::size_t>(std::min(end, count - 1))];
    double sum = 0;
    for (long i = begin; i < end; ++i) sum += trace.samples[static_cast<std::size_t>(i)];
    return sum / static_cast<double>(end - begin);
}

// plot.input and plot.pick must be set; warnings, reviewed and account may be null, and their
// parts are then left out.
void WriteTracePlot(const std::string& path, const TracePlotInput& plot) {
    const Int16Trace& in = *plot.input;
    const TracePick& pick = *plot.pick;
    const TraceAxis axis{in};
    // Long warnings wrap inside the picture, which grows by their lines.
    std::vector<std::string> warningLines;
    // Wrapped before the canvas exists, because its height is fixed when it is made and depends on
    // the number of lines. The width of kWidth - 88 lets text starting at the frame's left, 72,
    // reach 984, which is 16 short of the edge.
    if (plot.warnings) {
        for (const calfirst_readers::Warning& warning : *plot.warnings) {
            for (std::string& line :
                 WrapAtSpaces("warning " + warning.code + ": " + warning.message, 11, true, kWidth - 88))
                warningLines.push_back(std::move(line));
        }
    }
    // A manual review without an onset has nothing to draw and counts as no manual pick here.
    const bool manual = plot.reviewed && plot.reviewed->source == PickSource::kManual && plot.reviewed->onsetIndex;
    // Each extra row takes 16, the step of labelRow below: three warning lines and a manual pick
    // add 64, making the picture 584 high before any panel.
    const double warningRows = 16.0 * static_cast<double>(warningLines.size() + (manual ? 1 : 0));
    Canvas canvas(path, kWidth, kHeight + warningRows + (plot.account ? kExplainPanelHeight : 0));
    cairo_t* cr = canvas.context();

    // A second scale, the sample index, along the top when x is time.
    const double top = axis.inTime() ? 84 : 70;
    // The height gives way to top, so the frame's bottom stays at 410 with or without the second
    // scale. The x and y ranges are placeholders until the shown stretch is known.
    PlotFrame frame{72, top, kWidth - 92, kHeight - top - 110, 0, 1, -1, 1};
    const std::size_t count = in.samples.size();
    const auto [shownFrom, shownTo] = ShownRange(pick, count);
    const double firstIndex = static_cast<double>(shownFrom);
    // shownTo is exclusive, hence the -1. Keeping the last index at least one above the first
    // stops the x range collapsing for a trace of one sample or none.
    const double lastIndex = std::max<double>(firstIndex + 1.0, static_cast<double>(shownTo) - 1);
    frame.xMin = axis.X(firstIndex);
    frame.xMax = axis.X(lastIndex);
    // An empty stretch has no extremes to read and keeps the range of -1 to 1. Otherwise the
    // margin is 8% of the span, with the span taken as at least 1, so a flat trace at 5 gets 4.92
    // to 5.08.
    if (shownFrom < shownTo) {
        const auto [low, high] = std::minmax_element(in.samples.begin() + shownFrom, in.samples.begin() + shownTo);
        const double margin = 0.08 * std::max(1.0, double(*high) - double(*low));
        frame.yMin = *low - margin;
        frame.yMax = *high + margin;
    }
    WidenRange(frame.yMin, frame.yMax);

    SetColour(cr, {0, 0, 0});
    DrawText(cr, 16, 24, plot.file + "  trace " + std::to_string(plot.trace), 14, Align::kLeft, true);
    DrawText(cr, 16, 44, Header(plot), 11);
    // The heading shows a grade only when the first reported slot is slot 0; an accepted pick that
    // starts with another slot is just called accepted.
    const bool graded = pick.accepted && !pick.slots.empty() && pick.slots[0].slot == 0;
    SetColour(cr, !pick.accepted ? kRejectedRed : graded ? GradeColour(pick.slots[0].grade) : kGoodGreen);
    DrawText(cr, kWidth - 16, 24,
             !pick.accepted ? "REJECTED" : graded ? std::string("accepted, ") + GradeName(pick.slots[0].grade) : "accepted",
             14, Align::kRight, true);
    if (!pick.slots.empty()) DrawLegend(cr, kWidth - 16, 44);

    // The clip cuts off marks that fall outside the shown stretch. It is undone by the restore
    // below, without which the axes and labels outside the frame would not appear.
    cairo_save(cr);
    cairo_rectangle(cr, frame.left, frame.top, frame.width, frame.height);
    cairo_clip(cr);
    // The period is measured in frame samples, so the stride turns it into trace samples; 0 stands
    // for no period.
    const int periodSamples = pick.period ? *pick.period * pick.stride : 0;
    // A window given by hand already fills the frame, so shading it would set nothing apart.
    if (pick.windowSource != kGivenWindow && (pick.first > 0 || static_cast<std::size_t>(pick.end) < count)) {
        const double from = frame.X(axis.X(static_cast<double>(pick.first)));
        const double to = frame.X(axis.X(static_cast<double>(pick.end - 1)));
        SetColour(cr, kWindow, 0.18);
        cairo_rectangle(cr, from, frame.top, to - from, frame.height);
        cairo_fill(cr);
    }
    for (const SlotPick& slot : pick.slots) DrawHalfWave(cr, frame, axis, slot);
    DrawWave(cr, frame, axis, shownFrom, shownTo);
    for (const SlotPick& slot : pick.slots) DrawMarks(cr, frame, axis, slot, periodSamples);
    if (pick.accepted && !pick.slots.empty()) {
        DrawPeriod(cr, frame, axis, pick, pick.slots[0].onsetIndex, periodSamples);
    }
    if (manual) DrawManualPick(cr, frame, axis, *plot.reviewed->onsetIndex);
    // With a manual pick the box is left out, as it would lie over the middle of the waveform and
    // could cover the analyst's line; the heading still says REJECTED.
    if (!pick.accepted && !manual) {
        const double boxWidth = 640, left = frame.left + frame.width / 2 - boxWidth / 2;
        SetColour(cr, {1, 1, 1}, 0.8);
        cairo_rectangle(cr, left, frame.top + frame.height / 2 - 44, boxWidth, 100);
        cairo_fill(cr);
        SetColour(cr, kRejectedRed);
        DrawText(cr, frame.left + frame.width / 2, frame.top + frame.height / 2 - 18, "REJECTED", 20,
                 Align::kCentre, true);
        double row = frame.top + frame.height / 2 + 4;
        for (const std::string& line : WrapAtSpaces(pick.why, 12, false, boxWidth - 24)) {
            DrawText(cr, left + 12, row, line, 12);
            row += 17;
        }
    }
    cairo_restore(cr);

    DrawAxes(cr, frame, axis.inTime() ? "time (ms)" : "sample index", "amplitude (int16)");
    // Covers the same first and last sample as the frame's x range, and time is linear in the
    // index, so both scales describe the same positions.
    if (axis.inTime()) DrawTopAxis(cr, frame, firstIndex, lastIndex, "sample index");
    // Slot labels come first at 472, 488 and 504, which fits three of them into kHeight; the
    // manual pick and the warnings use the rows added for them.
    double labelRow = frame.top + frame.height + 62;
    for (const SlotPick& slot : pick.slots) {
        DrawSlotLabel(cr, frame.left, labelRow, slot);
        labelRow += 16;
    }
    if (manual) {
        SetColour(cr, kManual);
        const ReviewedPick& reviewed = *plot.reviewed;
        std::string label = "manual pick: onset " + std::to_string(*reviewed.onsetIndex);
        if (reviewed.onsetTime) label += " (" + SignificantText(*reviewed.onsetTime, 6) + " s)";
        DrawText(cr, frame.left, labelRow, label, 11);
        labelRow += 16;
    }
    SetColour(cr, kWarning);
    for (const std::string& line : warningLines) {
        DrawText(cr, frame.left, labelRow, line, 11, Align::kLeft, true);
        labelRow += 16;
    }
    // The panel gets the trace's own frame and axis, so that its positions can match the waveform
    // above. The function passed holds axis by reference and is good only while this call lasts.
    if (plot.account) {
        DrawExplainPanel(cr, frame, kHeight + warningRows + 12,
                         {plot.account, &pick, [&axis](double index) { return axis.X(index); },
                          axis.inTime() ? "time (ms)" : "sample index"});
    }
    canvas.Finish();
}

}  // namespace calfirst_picking
