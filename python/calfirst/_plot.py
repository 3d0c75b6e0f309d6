"""plot: the command-line tool's trace picture, drawn with matplotlib."""

from typing import Any, Optional

import numpy as np

import textwrap

from ._explain import Explanation
from ._pick import Pick, Slot, _picked
from ._samples import source

WAVE = (0.10, 0.25, 0.55)
ONSET = (0.05, 0.55, 0.20)
PEAK = (0.80, 0.10, 0.10)
HALF_WAVE = (0.95, 0.60, 0.10)
BASELINE = (0.1, 0.1, 0.1)
REJECTED = (0.80, 0.10, 0.10)
WARNING = (0.70, 0.35, 0.0)
WINDOW = (0.55, 0.70, 0.95)
DASHES = (0, (6, 4))
# Points the sample-index scale along the top takes when x is time.
TOP_SCALE = 26


class _Axis:
    """x as the tool draws it: milliseconds, delay included, when the interval is known, else the sample index."""

    def __init__(self, dt: Optional[float], delay: float) -> None:
        self.dt, self.delay = dt, delay

    @property
    def in_time(self) -> bool:
        return self.dt is not None

    def x(self, index: Any) -> Any:
        return (self.delay + np.asarray(index, dtype=np.float64) * self.dt) * 1e3 if self.in_time else index

    def index(self, x: Any) -> Any:
        return (np.asarray(x, dtype=np.float64) / 1e3 - self.delay) / self.dt


def baseline_before(samples: np.ndarray, onset: int, period_samples: int) -> float:
    """Mean of the samples in the two periods before the onset, as the tool's plot draws it."""
    count = len(samples)
    end = min(max(onset, 0), count)
    begin = max(0, end - 2 * max(period_samples, 1))
    if begin == end:
        return float(samples[min(end, count - 1)])
    return float(np.mean(samples[begin:end], dtype=np.float64))


def _significant(value: float, digits: int) -> str:
    return f"{value:.{digits}g}"


def _header(pick: Pick) -> str:
    text = f"{pick.sample_count} samples"
    if pick.dt is not None:
        text += f", dt {_significant(pick.dt, 6)} s"
    if pick.scale != 1.0:
        text += f", scale {_significant(pick.scale, 6)} per file unit"
    return text


def _slot_label(slot: Slot) -> str:
    label = f"slot {slot.slot}: onset {slot.onset}"
    if slot.onset_time is not None:
        label += f" ({_significant(slot.onset_time, 6)} s)"
    label += (f", peak {slot.peak} level {_significant(float(slot.level), 6)}, "
              f"half-wave {_significant(float(slot.width), 5)} samples")
    if slot.frequency is not None:
        label += f" ({_significant(slot.frequency, 5)} Hz)"
    if slot.grade is not None:
        label += f", {slot.grade}"
    return label


def _name(trace: Any) -> Optional[str]:
    path = getattr(trace, "path", None)
    if path is not None:
        return f"{path}  trace {getattr(trace, 'index', 0)}"
    stats = getattr(trace, "stats", None)
    trace_id = getattr(stats, "id", None) if stats is not None else None
    return str(trace_id) if trace_id else None


def _draw_slot(ax: Any, axis: _Axis, samples: np.ndarray, slot: Slot, period_samples: int) -> None:
    alpha = 1.0 if slot.slot == 0 else 0.55
    end = slot.onset + float(slot.width)
    ax.axvspan(axis.x(slot.onset), axis.x(end), color=HALF_WAVE, alpha=0.25 * alpha, lw=0, zorder=1)
    level = baseline_before(samples, slot.onset, period_samples)
    start = max(0.0, slot.onset - 2.0 * period_samples)
    ax.plot(axis.x([start, max(end, slot.peak)]), [level, level], color=BASELINE, alpha=alpha, lw=1.2, ls=DASHES,
            zorder=3)
    ax.axvline(axis.x(slot.onset), color=ONSET, alpha=alpha, lw=1.2, zorder=3)
    if 0 <= slot.peak < len(samples):
        ax.plot([axis.x(slot.peak)], [samples[slot.peak]], "o", color=PEAK, alpha=alpha, ms=5, zorder=4)


def _draw_period(ax: Any, axis: _Axis, pick: Pick, period_samples: int) -> None:
    onset = pick.slots[0].onset
    transform = ax.get_xaxis_transform()  # x in data, y in axes fractions
    y = 0.96
    ends = axis.x([onset, onset + period_samples])
    for x in ends:
        ax.plot([x, x], [y - 0.012, y + 0.012], color=BASELINE, lw=1.0, transform=transform, zorder=4)
    ax.plot(ends, [y, y], color=BASELINE, lw=1.0, transform=transform, zorder=4)
    ax.annotate(f"period {pick.period} frame samples = {period_samples} samples", (ends[1], y),
                xycoords=transform, xytext=(6, -3), textcoords="offset points", fontsize=8)


def _draw_legend(ax: Any, rise: float) -> None:
    """What the marks mean, at the top right, off the waveform."""
    from matplotlib.lines import Line2D
    from matplotlib.patches import Patch

    handles = [Line2D([], [], color=ONSET, marker="|", ls="none", ms=9, mew=1.6, label="onset"),
               Line2D([], [], color=PEAK, marker="o", ls="none", ms=5, label="peak"),
               Patch(color=HALF_WAVE, alpha=0.35, label="half-wave"),
               Line2D([], [], color=BASELINE, ls=DASHES, lw=1.2, label="baseline")]
    ax.legend(handles=handles, loc="lower right", bbox_to_anchor=(1, 1), ncol=4, frameon=False, fontsize=8,
              borderaxespad=rise / 8, borderpad=0, handlelength=1.6, columnspacing=1.2)


UNREPORTED = (0.85, 0.50, 0.05)
EDGE = (0.55, 0.55, 0.55)
SLOT_NAMES = ("slot 0, the main candidate", "slot 1, in front of it", "slot 2, behind it")


def _verdict_colour(verdict: str) -> Any:
    if verdict == "accepted":
        return ONSET
    return UNREPORTED if verdict in ("main-rejected", "beyond-count", "below-min-snr") else REJECTED


def _candidate_lines(explanation: Explanation) -> list:
    """Each candidate in words, then the period: (text, colour of its dot or None)."""
    lines = []
    for p, c in enumerate(explanation.candidates):
        name = SLOT_NAMES[p] if p < len(SLOT_NAMES) else f"slot {p}"
        text = f"{name} (error-ratio peak at sample {explanation.host_index(c.ratio_peak_index)}): {c.reason}"
        slot = next((s for s in explanation.pick.slots if s.slot == p), None)
        if slot is not None:
            text += f", onset at sample {slot.onset}"
            if c.quality.has_snr:
                text += f"; signal-to-noise {c.quality.snr_db:.3g} dB"
        elif c.has_feature:  # accepted by validation, yet not in the record: where it would be
            text += f"; its onset is at sample {explanation.host_index(c.onset_index)}"
        lines.append((text, _verdict_colour(c.verdict)))
    if not explanation.candidates:
        lines.append((explanation.summary, None))
    lines.append((f"Period {explanation.period} (decimated samples), {explanation.period_reason}", None))
    return lines


def _draw_panel(panel: Any, axis: _Axis, explanation: Explanation) -> None:
    """The error ratio on a log scale, its interior, the ratio gate, and each candidate with its verdict."""
    stride = explanation.stride
    ratio = explanation.error_ratio.astype(np.float64)
    x = axis.x(np.arange(ratio.size) * stride)
    first, last = explanation.ratio_first, explanation.ratio_last
    positive = ratio[ratio > 0]
    flat = positive.size == 0
    threshold = explanation.candidates[0].gate_threshold if explanation.candidates else 0.0
    panel.set_yscale("log")
    if not flat:
        low = max(min(positive.min(), 0.5), 1e-3) / 1.6
        panel.set_ylim(low, max(ratio.max(), threshold) * 1.6)
        shown = np.maximum(ratio, low)
        # Outside the interior the ratio is the edge value repeated, not measured.
        for part, (a, b) in enumerate([(0, first), (first, last), (last, ratio.size - 1)]):
            panel.plot(x[a:b + 1], shown[a:b + 1], color=WAVE if part == 1 else EDGE, lw=1.1 if part == 1 else 0.8)
        if threshold > 0:
            panel.axhline(threshold, color=REJECTED, alpha=0.8, lw=0.9, ls=(0, (5, 4)))
            panel.annotate(f"ratio gate: a peak must rise above {threshold:.3g}", (1, threshold),
                           xycoords=("axes fraction", "data"), xytext=(-6, 3), textcoords="offset points",
                           ha="right", fontsize=8)
    else:
        panel.set_ylim(0.1, 10)
        panel.text(0.5, 0.5, "the error ratio is 0 throughout: every stretch is fitted exactly by a straight line",
                   transform=panel.transAxes, ha="center", va="center", fontsize=10)
    panel.axvspan(axis.x(0), x[first], color=EDGE, alpha=0.15, lw=0)
    panel.axvspan(x[last], axis.x(max(1, explanation.sample_count - 1)), color=EDGE, alpha=0.15, lw=0)
    for p, c in enumerate(explanation.candidates):
        where = axis.x(explanation.host_index(c.ratio_peak_index))
        colour = _verdict_colour(c.verdict)
        panel.axvline(where, color=colour, lw=1.4)
        panel.annotate(f"slot {p}", (where, 0), xycoords=("data", "axes fraction"), xytext=(4, 6 + 12 * p),
                       textcoords="offset points", fontsize=8, fontweight="bold", color=colour)
    panel.set_xlim(axis.x(0), axis.x(max(1, explanation.sample_count - 1)))
    panel.set_xlabel(("time (ms)" if axis.in_time else "sample index")
                     + "; grey: before and after the stretch the ratio is computed on, edge values", fontsize=8,
                     loc="right")
    panel.set_ylabel("error ratio (log)")
    from matplotlib.ticker import FuncFormatter, LogLocator
    panel.yaxis.set_major_formatter(FuncFormatter(lambda v, _: f"{v:.3g}"))
    panel.yaxis.set_minor_locator(LogLocator(subs=(2.0, 5.0)))
    panel.yaxis.set_minor_formatter(FuncFormatter(lambda v, _: f"{v:.3g}"))
    panel.set_title("Why: the error ratio", loc="left", fontsize=10, fontweight="bold")
    panel.set_title("how much worse a straight line fits the period after each sample than the period before; "
                    "its peaks are the candidates", loc="right", fontsize=8)
    row = 0
    for text, colour in _candidate_lines(explanation):
        if colour is not None:
            panel.annotate("\u25cf", (0, 0), xycoords="axes fraction", xytext=(0, -40 - 11 * row),
                           textcoords="offset points", va="top", fontsize=8, color=colour)
        for piece in textwrap.wrap(text, 150):
            panel.annotate(piece, (0, 0), xycoords="axes fraction", xytext=(10, -40 - 11 * row),
                           textcoords="offset points", va="top", fontsize=8)
            row += 1


def plot(trace_or_samples: Any, pick_or_explanation: Any = None, ax: Any = None, *,
         dt: Optional[float] = None, scale: Optional[float] = None) -> Any:
    """Draw a trace and its pick as the command-line tool's trace plot does; returns the axes.

    The waveform as passed to the library, the onset (green), the peak (red),
    the feature half-wave from the onset over its width (shaded), the
    baseline (the mean of the two periods before the onset, dashed) and the
    period as a bracket; a rejected trace is marked REJECTED. Slots after
    the first are drawn fainter.

    With an :class:`Explanation` (from :func:`explain`) a panel under the
    waveform shows the error ratio on a log scale with the ratio gate and
    every candidate, marked with its verdict and reason and, when accepted,
    its signal-to-noise ratio; a rejected trace says why. plot then returns
    the pair (waveform axes, panel axes), and ``ax`` may be such a pair.

    trace_or_samples: anything :func:`pick` takes; pick_or_explanation: its
    Pick or Explanation (picked here when None); ax: matplotlib axes
    (default: a new figure's). dt and scale as for :func:`pick`.
    """
    import matplotlib.pyplot as plt

    src = source(trace_or_samples, dt, None, scale)
    explanation = pick_or_explanation if isinstance(pick_or_explanation, Explanation) else None
    pick = pick_or_explanation if pick_or_explanation is not None else _picked(src, None)
    if explanation is not None:
        pick = explanation.pick
    if not isinstance(pick, Pick):
        raise TypeError(f"pick_or_explanation must be a calfirst.Pick or Explanation, got {type(pick).__name__}")
    if pick.sample_count != src.samples.size:
        raise ValueError(f"the pick is of {pick.sample_count} samples, the trace has {src.samples.size}")
    panel = None
    if explanation is not None:
        if ax is None:
            ax, panel = plt.figure(figsize=(10, 8.4), layout="constrained").subplots(
                2, 1, gridspec_kw={"height_ratios": [3, 2]})
        else:
            try:
                ax, panel = ax
            except (TypeError, ValueError):
                raise TypeError("with an Explanation, ax must be a pair of axes (waveform, panel)") from None
    elif ax is None:
        ax = plt.figure(figsize=(10, 5.2), layout="constrained").add_subplot()
    samples = src.samples
    period_samples = pick.period * pick.stride if pick.period is not None else 0
    axis = _Axis(pick.dt, pick.delay)  # the times of the pick's labels

    ax.plot(axis.x(np.arange(samples.size)), samples, color=WAVE, lw=0.8, zorder=2)
    window = pick.window
    if window.first > 0 or window.last < samples.size - 1:  # the stretch analysed, as the tool shades it
        ax.axvspan(axis.x(window.first), axis.x(window.last), color=WINDOW, alpha=0.18, lw=0, zorder=0)
    low, high = int(samples.min()), int(samples.max())
    margin = 0.08 * max(1.0, high - low)
    ax.set_ylim(low - margin, high + margin)
    ax.set_xlim(axis.x(0), axis.x(max(1, samples.size - 1)))
    for slot in pick.slots:
        _draw_slot(ax, axis, samples, slot, period_samples)
    if pick.accepted and pick.slots:
        _draw_period(ax, axis, pick, period_samples)
    if not pick.accepted:
        banner = {"transform": ax.transAxes, "ha": "center", "color": REJECTED, "zorder": 5,
                  "bbox": {"facecolor": "white", "alpha": 0.75, "edgecolor": "none"}}
        if explanation is None:
            ax.text(0.5, 0.5, "REJECTED: the picker reported no arrival", va="center", fontsize=14,
                    fontweight="bold", **banner)
        else:  # as the tool's banner with --explain: the word, and why under it
            ax.text(0.5, 0.56, "REJECTED", va="bottom", fontsize=14, fontweight="bold", **banner)
            ax.text(0.5, 0.54, "\n".join(textwrap.wrap(explanation.summary, 110)), va="top", fontsize=9, **banner)
    ax.set_xlabel("time (ms)" if axis.in_time else "sample index")
    ax.set_ylabel("amplitude (int16)")
    rise = 0
    if axis.in_time:  # a second scale, the sample index, along the top
        top = ax.secondary_xaxis("top", functions=(axis.index, axis.x))
        top.set_xlabel("sample index", loc="right", fontsize=8)
        top.tick_params(labelsize=8)
        rise = TOP_SCALE
    heading = [(_header(pick), rise + 4, {"fontsize": 9})]
    name = _name(trace_or_samples)
    if name:
        heading.append((name, rise + 18, {"fontsize": 11, "fontweight": "bold"}))
    for text, offset, style in heading:
        ax.annotate(text, (0, 1), xycoords="axes fraction", xytext=(0, offset), textcoords="offset points",
                    va="bottom", **style)
    ax.annotate("accepted" if pick.accepted else "REJECTED", (1, 1), xycoords="axes fraction",
                xytext=(0, rise + 18), textcoords="offset points", va="bottom", ha="right",
                fontsize=11, fontweight="bold", color=ONSET if pick.accepted else REJECTED)
    if pick.slots:
        _draw_legend(ax, rise + 2)
    lines = [(_slot_label(s), {}) for s in pick.slots]
    lines += [(f"warning {w.code}: {w.message}", {"color": WARNING, "fontweight": "bold"})
              for w in getattr(trace_or_samples, "warnings", ())]
    for row, (text, style) in enumerate(lines):
        ax.annotate(text, (0, 0), xycoords="axes fraction", xytext=(0, -40 - 11 * row), textcoords="offset points",
                    va="top", fontsize=8, **style)
    if panel is not None:
        _draw_panel(panel, axis, explanation)
        return ax, panel
    return ax
