/*
 * Draws the error ratio as a strip on a log axis, across the same horizontal range as the plot
 * above it, and marks each candidate there; below, it puts the candidates and the period into
 * words. The account counts in decimated samples of the analysed window, the pick in samples of
 * the whole trace, so account indices are converted before they meet the axis or the text.
 * Candidate p is the same one in both lists. Curve and marks are drawn clipped to the frame, then
 * the clip is lifted for border, ticks and text.
 */
#include "picking/plots/explain_panel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "picking/plots/palette.h"

namespace calfirst_picking {
namespace {

using calfirst::AnalysisAccount;

const Colour kEdge{0.55, 0.55, 0.55};
const double kDashes[] = {5.0, 4.0};
constexpr double kPlotHeight = 150;

// A verdict not named here turns red, so a new code that should look milder needs its own entry.
Colour VerdictColour(const std::string& verdict) {
    if (verdict == "accepted") return kGoodGreen;
    if (verdict == "main-rejected" || verdict == "beyond-count" || verdict == "below-min-snr") return kFairOrange;
    return kRejectedRed;
}

// Digits are significant digits, not decimals: with 3, 0.01234 gives 0.0123 and 12345 gives
// 1.23e+04.
std::string Number(double v, int digits) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*g", digits, v);
    return text;
}

// The pick lists reported slots only, so a slot's place in the list may differ from its number; it
// has to be searched for by number.
const SlotPick* ReportedSlot(const TracePick& pick, std::size_t p) {
    for (const SlotPick& slot : pick.slots) {
        if (slot.slot == static_cast<int>(p)) return &slot;
    }
    return nullptr;
}

std::string SlotName(std::size_t p) {
    static const char* const kNames[] = {"slot 0, the main candidate", "slot 1, in front of it",
                                         "slot 2, behind it"};
    return p < 3 ? kNames[p] : "slot " + std::to_string(p);
}

// Ticks at 1, 2 and 5 times the powers of ten inside the log range, the 2
// and 5 only where the range spans little more than a decade.
void DrawLogAxis(cairo_t* cr, const PlotFrame& frame) {
    SetColour(cr, kInk);
    cairo_set_line_width(cr, 1.0);
    // The frame's y values are logarithms already, so 2.5 here means two and a half decades.
    const bool fine = frame.yMax - frame.yMin < 2.5;
    // Starts a decade mark below the range, for the 2 and 5 that may lie inside it: from yMin -0.5
    // the loop begins at -1, skips 0.1 and 0.2 and draws 0.5.
    for (double e = std::floor(frame.yMin); e <= frame.yMax; e += 1.0) {
        for (double m : {1.0, 2.0, 5.0}) {
            const double y = e + std::log10(m);
            if ((m != 1.0 && !fine) || y < frame.yMin || y > frame.yMax) continue;
            const double py = frame.Y(y);
            cairo_move_to(cr, frame.left - 4, py);
            cairo_line_to(cr, frame.left, py);
            cairo_stroke(cr);
            DrawText(cr, frame.left - 6, py + 3.5, Number(m * std::pow(10.0, e), 3), 10, Align::kRight);
        }
    }
}

// The text wrapped between words into lines no wider than `width`, each
// 1.45 * size below the last; returns how far down it went.
double DrawLines(cairo_t* cr, double x, double y, const std::string& text, double size, double width) {
    double below = 0.0;
    for (const std::string& line : WrapAtSpaces(text, size, false, width)) {
        DrawText(cr, x, y + below, line, size);
        below += 1.45 * size;
    }
    return below;
}

}  // namespace

void DrawExplainPanel(cairo_t* cr, const PlotFrame& above, double top, const ExplainPanelInput& in) {
    const AnalysisAccount& a = *in.account;
    const TracePick& pick = *in.pick;
    // From a decimated index in the window to the trace's own samples: with first 2000 and stride
    // 4, index 100 is sample 2400.
    const auto whole = [&](double frameIndex) { return static_cast<double>(pick.first) + frameIndex * a.stride; };

    SetColour(cr, kInk);
    DrawText(cr, above.left, top, "Why: the error ratio", 12, Align::kLeft, true);
    DrawText(cr, above.left + 140, top,
             "how much worse a straight line fits the period after each sample than the period before (log scale); "
             "its peaks are the candidates",
             10);

    PlotFrame frame{above.left, top + 14, above.width, kPlotHeight, above.xMin, above.xMax, -1, 1};
    double high = 0.0, lowPositive = 0.0;
    for (float r : a.errorRatio) {
        high = std::max(high, static_cast<double>(r));
        // Zeros are passed over, as they have no logarithm to set the lower end by.
        if (r > 0.0f && (lowPositive == 0.0 || r < lowPositive)) lowPositive = r;
    }
    const double threshold = a.candidates.empty() ? 0.0 : a.candidates.front().gateThreshold;
    const bool flat = !(high > 0.0);
    if (!flat) {
        // The threshold counts towards the top, so the gate line stays in view even when no ratio
        // reaches it. With a high of 8 and a threshold of 3 the top is 8 * 1.6 = 12.8.
        frame.yMax = std::log10(std::max(high, threshold) * 1.6);
        // The lowest ratio is held between 0.001 and 0.5 before the margin: a tiny one cannot
        // stretch the axis without end, and the bottom starts no higher than 0.5 / 1.6, about
        // 0.31.
        frame.yMin = std::log10(std::max(std::min(lowPositive, 0.5), 1e-3) / 1.6);
        WidenRange(frame.yMin, frame.yMax);
    }
    // Ratios below the range, zero among them, are drawn on the bottom edge instead of at minus
    // infinity.
    const auto Y = [&](double ratio) { return frame.Y(std::log10(std::max(ratio, std::pow(10.0, frame.yMin)))); };

    cairo_save(cr);
    cairo_rectangle(cr, frame.left, frame.top, frame.width, frame.height);
    cairo_clip(cr);
    // Outside the interior the ratio is the edge value repeated, not measured.
    SetColour(cr, kEdge, 0.15);
    const double interiorLeft = frame.X(in.axis(whole(a.ratioFirst)));
    const double interiorRight = frame.X(in.axis(whole(a.ratioLast)));
    cairo_rectangle(cr, frame.left, frame.top, interiorLeft - frame.left, frame.height);
    cairo_rectangle(cr, interiorRight, frame.top, frame.left + frame.width - interiorRight, frame.height);
    cairo_fill(cr);
    if (!flat) {
        // Before, inside and after the interior. Neighbouring parts share their end sample, so the
        // curve has no gap where its colour changes.
        for (int part = 0; part < 3; ++part) {
            const int from = part == 0 ? 0 : part == 1 ? a.ratioFirst : a.ratioLast;
            const int to = part == 0 ? a.ratioFirst : part == 1 ? a.ratioLast : static_cast<int>(a.errorRatio.size()) - 1;
            SetColour(cr, part == 1 ? kWaveBlue : kEdge);
            cairo_set_line_width(cr, part == 1 ? 1.4 : 1.0);
            for (int i = from; i <= to; ++i) {
                const double x = frame.X(in.axis(whole(i))), y = Y(a.errorRatio[static_cast<std::size_t>(i)]);
                if (i == from) cairo_move_to(cr, x, y); else cairo_line_to(cr, x, y);
            }
            cairo_stroke(cr);
        }
        // Without candidates the threshold is 0 and there is no gate to draw.
        if (threshold > 0.0) {
            SetColour(cr, kRejectedRed, 0.8);
            cairo_set_line_width(cr, 1.0);
            cairo_set_dash(cr, kDashes, 2, 0);
            cairo_move_to(cr, frame.left, Y(threshold));
            cairo_line_to(cr, frame.left + frame.width, Y(threshold));
            cairo_stroke(cr);
            cairo_set_dash(cr, nullptr, 0, 0);
            DrawText(cr, frame.left + frame.width - 6, Y(threshold) - 4,
                     "ratio gate: a peak must rise above " + Number(threshold, 3), 10, Align::kRight);
        }
    }
    for (std::size_t p = 0; p < pick.candidates.size() && p < a.candidates.size(); ++p) {
        const Colour colour = VerdictColour(pick.candidates[p].verdict);
        const double x = frame.X(in.axis(whole(a.candidates[p].ratioPeakIndex)));
        SetColour(cr, colour);
        cairo_set_line_width(cr, 1.6);
        cairo_move_to(cr, x, frame.top);
        cairo_line_to(cr, x, frame.top + frame.height);
        cairo_stroke(cr);
        // Each label sits 12 higher than the last (6, 18, 30 above the bottom), so that candidates
        // close together stay readable.
        DrawText(cr, x + 4, frame.top + frame.height - 6 - 12 * static_cast<double>(p), "slot " + std::to_string(p),
                 10, Align::kLeft, true);
    }
    if (flat) {
        SetColour(cr, kInk);
        DrawText(cr, frame.left + frame.width / 2, frame.top + frame.height / 2,
                 "the error ratio is 0 throughout: every stretch is fitted exactly by a straight line", 12,
                 Align::kCentre);
    }
    // Ends the clip, which would cut off the ticks and labels outside the frame.
    cairo_restore(cr);

    SetColour(cr, kInk);
    cairo_set_line_width(cr, 1.0);
    cairo_rectangle(cr, frame.left, frame.top, frame.width, frame.height);
    cairo_stroke(cr);
    // A flat ratio leaves the frame at its placeholder range of -1 to 1, whose tick values would
    // mean nothing.
    if (!flat) DrawLogAxis(cr, frame);
    const std::vector<double> xs = RoundTicks(frame.xMin, frame.xMax, 8);
    // A lone tick has no neighbour to take the step from.
    const double xStep = xs.size() > 1 ? xs[1] - xs[0] : 1.0;
    for (double x : xs) {
        cairo_move_to(cr, frame.X(x), frame.top + frame.height);
        cairo_line_to(cr, frame.X(x), frame.top + frame.height + 4);
        cairo_stroke(cr);
        DrawText(cr, frame.X(x), frame.top + frame.height + 16, TickText(x, xStep), 10, Align::kCentre);
    }
    DrawText(cr, frame.left + frame.width, frame.top + frame.height + 30,
             in.axisTitle + "; grey: before and after the stretch the ratio is computed on, edge values", 10,
             Align::kRight);

    // Each candidate in words, then the period.
    double y = frame.top + frame.height + 50;
    // The text starts 14 in from the frame's left, which leaves 2 free at its right.
    const double textWidth = frame.width - 16;
    for (std::size_t p = 0; p < pick.candidates.size(); ++p) {
        const CandidatePick& c = pick.candidates[p];
        // The reason is empty when the pick was made with PickOptions::reasons off, and the
        // sentence then has nothing after its colon.
        std::string line =
            SlotName(p) + " (error-ratio peak at sample " + std::to_string(c.peakIndex) + "): " + c.reason;
        if (const SlotPick* slot = ReportedSlot(pick, p)) {
            // The slot's onset is in whole-trace samples already; the account's, in the other
            // branch, must go through whole().
            line += ", onset at sample " + std::to_string(slot->onsetIndex);
            if (slot->snrDb) line += "; signal-to-noise " + Number(*slot->snrDb, 3) + " dB";
        } else if (p < a.candidates.size() && a.candidates[p].hasFeature) {
            // Accepted by validation, yet not in the record: where it would be.
            line += "; its onset is at sample " +
                    std::to_string(static_cast<long long>(whole(a.candidates[p].onsetIndex)));
        }
        SetColour(cr, VerdictColour(c.verdict));
        // Four times acos(0) is two pi, a full circle.
        cairo_arc(cr, frame.left + 4, y - 4, 4, 0, 4 * std::acos(0.0));
        cairo_fill(cr);
        SetColour(cr, kInk);
        // Moves on by the height the wrapped text took, so a long reason pushes down what follows:
        // three lines at size 11 take 47.85.
        y += DrawLines(cr, frame.left + 14, y, line, 11, textWidth);
    }
    if (pick.candidates.empty()) {
        // With no candidate to explain, the account's summary stands in their place.
        y += DrawLines(cr, frame.left + 14, y, a.summary, 11, textWidth);
    }
    DrawLines(cr, frame.left + 14, y, "Period " + std::to_string(a.period) + " (decimated samples), " + a.periodReason,
              11, textWidth);
}

}  // namespace calfirst_picking
