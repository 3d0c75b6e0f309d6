"""pick and pick_many: the library's record, decoded."""


import datetime
import os
from typing import Any, Dict, Iterable, List, NamedTuple, Optional, Sequence, Tuple

import numpy as np
import pandas as pd

from . import _calfirst
from ._samples import (Source, check_length, finite_seconds, looks_like_trace, positive_seconds, real_number,
                       sample_scale, source, utc_datetime, utc_microseconds)

FRAME_LENGTH = 512
SLOTS = 3
#: The command-line tool's row columns: (name, pandas dtype, only with reviewed picks).
COLUMNS = tuple(_calfirst.columns())
# The positions and offset, in metres, as the tool's columns name them.
GEOMETRY_COLUMNS = ("source_x", "source_y", "source_z", "receiver_x", "receiver_y", "receiver_z", "offset")

#: The library's 76-byte result record, little-endian.
RECORD_DTYPE = np.dtype([
    ("host_data", "<i4"),
    ("candidate_valid", "u1", (SLOTS,)),
    ("reserved", "u1"),
    ("onset_index", "<i4", (SLOTS,)),
    ("peak_level", "<f4", (SLOTS,)),
    ("peak_index", "<i4", (SLOTS,)),
    ("feature_width", "<f4", (SLOTS,)),
    ("spare_measure", "<f4", (SLOTS,)),
    ("period", "<i4"),
    ("result_factor", "<f4"),
])
assert RECORD_DTYPE.itemsize == _calfirst.RECORD_SIZE


def decimation_stride(sample_count: int) -> int:
    """Samples of the trace per decimated sample: the library's stride."""
    return sample_count // FRAME_LENGTH if sample_count > FRAME_LENGTH else 1


class Slot(NamedTuple):
    """One reported candidate. Indices and width are in the trace's samples."""

    slot: int
    onset: int
    """Sample where the arrival's first half-wave starts."""
    peak: int
    """Sample of that half-wave's peak."""
    level: np.float32
    """Signed peak deviation from the baseline, int16 units."""
    width: np.float32
    """Half-wave width, samples."""
    onset_time: Optional[float]
    """delay + onset * dt in seconds, when dt is known."""
    frequency: Optional[float]
    """1 / (2 * width * dt) in Hz, when dt is known and the width above 0."""
    grade: Optional[str] = None
    """How far to trust the pick: "good", "fair" or "poor" (docs/accuracy.md has the rules)."""


class Window(NamedTuple):
    """The stretch of the trace that was analysed, first to last sample, and why that one.

    source: "whole-trace", "given" (a window START:END), "auto-arrival"
    (window="auto": around the arrival located on the samples) or
    "auto-whole" (window="auto", the whole trace after all); reason says why
    in words for window="auto".
    """

    first: int
    last: int
    source: str
    reason: str = ""


class Pick:
    """What the picker reports for one trace.

    ``accepted`` tells whether it found an arrival; ``slots`` holds the
    reported candidates (slot 0, the first arrival, always among them when
    accepted); ``onset``, ``peak``, ``level``, ``width``, ``onset_time`` and
    ``frequency`` are slot 0's, or None. ``period`` is in decimated samples,
    as the record gives it (``period * stride`` samples of the trace).
    ``record`` is the library's 76-byte record, cleared before the call, of
    the stretch ``window`` says was analysed (its indices count from
    ``window.first``; ``slots`` give the whole trace's). ``warnings`` are
    the tool's (code, message) pairs for the trace.
    """

    __slots__ = ("record", "accepted", "sample_count", "dt", "delay", "scale", "starttime", "window", "warnings",
                 "_grades", "_slots")

    def __init__(self, record: bytes, accepted: bool, sample_count: int, dt: Optional[float] = None,
                 delay: float = 0.0, scale: float = 1.0, starttime: Any = None, window: Optional[Window] = None,
                 grades: Sequence[Optional[str]] = (None, None, None), warnings: Sequence[Tuple[str, str]] = ()) -> None:
        self.record = record
        self.accepted = accepted
        self.sample_count = sample_count
        self.dt = dt
        self.delay = delay
        self.scale = scale
        self.starttime = starttime
        self.window = Window(0, sample_count - 1, "whole-trace") if window is None else window
        self.warnings = list(warnings)
        self._grades = tuple(grades)
        self._slots: Optional[Tuple[Slot, ...]] = None

    @property
    def stride(self) -> int:
        """Samples of the trace per decimated sample, in the analysed window."""
        return decimation_stride(self.window.last + 1 - self.window.first)

    @property
    def grade(self) -> Optional[str]:
        """The first arrival's grade: "good", "fair" or "poor"."""
        return self._first("grade")

    @property
    def period(self) -> Optional[int]:
        """Dominant period in decimated samples; None when not accepted."""
        if not self.accepted:
            return None
        return int(np.frombuffer(self.record, RECORD_DTYPE)[0]["period"])

    @property
    def slots(self) -> Tuple[Slot, ...]:
        """The reported candidates, in the library's slot order."""
        if self._slots is None:
            self._slots = tuple(_decode_slots(np.frombuffer(self.record, RECORD_DTYPE)[0], self.dt, self.delay,
                                              self.window.first, self._grades))
        return self._slots

    def _first(self, field: str) -> Any:
        slots = self.slots
        return getattr(slots[0], field) if slots else None

    @property
    def onset(self) -> Optional[int]:
        """Onset sample of the first arrival (slot 0)."""
        return self._first("onset")

    @property
    def peak(self) -> Optional[int]:
        """Peak sample of the first arrival."""
        return self._first("peak")

    @property
    def level(self) -> Optional[np.float32]:
        """Peak level of the first arrival, int16 units."""
        return self._first("level")

    @property
    def width(self) -> Optional[np.float32]:
        """Half-wave width of the first arrival, samples."""
        return self._first("width")

    @property
    def onset_time(self) -> Optional[float]:
        """Onset of the first arrival in seconds (delay included), when dt is known."""
        return self._first("onset_time")

    @property
    def frequency(self) -> Optional[float]:
        """Frequency of the first arrival's half-wave in Hz, when dt is known."""
        return self._first("frequency")

    @property
    def onset_at(self) -> Any:
        """starttime + onset_time, for traces that carry a start time.

        A datetime (naive ones taken as UTC) or ISO 8601 text gives a datetime, to the microsecond by the tool's
        rule for ``onset_utc``; ObsPy's UTCDateTime gives a UTCDateTime by its own arithmetic.
        """
        if self.starttime is None or self.onset_time is None:
            return None
        if not isinstance(self.starttime, (datetime.datetime, str)):
            return self.starttime + self.onset_time
        at = _calfirst.utc_at(utc_microseconds(self.starttime), self.onset_time)
        if at is None:
            return None
        naive = isinstance(self.starttime, datetime.datetime) and self.starttime.tzinfo is None
        return utc_datetime(at).replace(tzinfo=None) if naive else utc_datetime(at)

    def __repr__(self) -> str:
        if not self.accepted:
            return f"Pick(accepted=False, samples={self.sample_count})"
        slots = ", ".join(f"{s.slot}: onset={s.onset} peak={s.peak} level={s.level!s} width={s.width!s}"
                          + (f" grade={s.grade}" if s.grade else "") for s in self.slots)
        return f"Pick(accepted=True, period={self.period}, slots={{{slots}}})"


def _decode_slots(record: np.void, dt: Optional[float], delay: float, first: int,
                  grades: Sequence[Optional[str]]) -> Iterable[Slot]:
    for p in range(SLOTS):
        if record["candidate_valid"][p]:
            onset = first + int(record["onset_index"][p])
            width = record["feature_width"][p]
            yield Slot(p, onset, first + int(record["peak_index"][p]), record["peak_level"][p], width,
                       *_calfirst.slot_times(onset, float(width), dt, delay), grades[p])


def _picked(src: Source, window: Optional[str]) -> Pick:
    out = _calfirst.pick_trace(src.samples, src.dt, src.delay, _options(window, None))
    return Pick(out["record"], out["accepted"], src.samples.size, src.dt, src.delay, src.scale, src.starttime,
                Window(*out["window"]), out["grades"], out["warnings"])


def pick(samples: Any, *, dt: Optional[float] = None, delay: Optional[float] = None,
         scale: Any = "auto", window: Optional[str] = None) -> Pick:
    """Pick the first arrival in one trace.

    samples: a 1-D array-like, an ObsPy-like trace (``.data``, ``.stats.delta``,
    ``.stats.starttime`` optional) or a :class:`calfirst.Trace`. A contiguous
    int16 array is passed to the library without a copy. Other samples are
    brought into int16 as the command-line tool does (``scale="auto"``):
    whole numbers in the int16 range pass unchanged, others are multiplied
    so that the largest magnitude becomes 32767; ``Pick.scale`` says by what
    (int16 units per sample unit). ``scale`` a number multiplies every
    sample by it instead, rounded half away from zero and saturated (with a
    RuntimeWarning).
    dt: sample interval in seconds, for onset times and frequencies, where
    the samples carry none of their own (a trace's own interval wins).
    delay: seconds from time zero to sample 0 (default 0; a calfirst.Trace
    keeps the delay its file gives).
    window: the stretch analysed, as the tool's ``--window``: None for the
    whole trace, "1000:5000" or "2ms:12ms", or "auto" for a window around
    the arrival found on the samples, the way to pick long field records.

    Raises TypeError or ValueError for input the picker cannot take.
    """
    if (sample_scale(scale) is None and delay is None and type(samples) is np.ndarray and samples.ndim == 1
            and samples.dtype == np.int16 and samples.flags.c_contiguous and samples.size):
        return _picked(Source(samples, positive_seconds(dt, "dt"), 0.0, 1.0, None), window)
    return _picked(source(samples, dt, delay, scale), window)


def default_threads() -> int:
    """The cores this process may run on."""
    try:
        return len(os.sched_getaffinity(0))
    except AttributeError:
        return os.cpu_count() or 1


def _threads(threads: Optional[int]) -> int:
    if threads is None:
        return default_threads()
    if isinstance(threads, bool) or not isinstance(threads, (int, np.integer)):
        raise TypeError(f"threads must be an int or None, got {type(threads).__name__}")
    if threads < 1:
        raise ValueError(f"threads must be at least 1, got {threads}")
    return int(min(threads, 4096))


def _frame(columns: dict) -> pd.DataFrame:
    """The tool's CSV columns from the batch's rows."""
    frame = {}
    for name, dtype, reviewed_only in COLUMNS:
        if reviewed_only:
            continue
        values = columns[name]
        if dtype in ("Int64", "Int32"):
            frame[name] = pd.arrays.IntegerArray(values, columns[name + "_missing"].view(bool))
        elif dtype == "boolean":
            frame[name] = pd.arrays.BooleanArray(values.view(bool), columns[name + "_missing"].view(bool))
        else:
            frame[name] = values
    return pd.DataFrame(frame, copy=False)


def _options(window: Optional[str], min_snr: Any) -> Dict[str, Any]:
    """The tool's --window and --min-snr, checked."""
    if window is not None and not isinstance(window, str):
        raise TypeError(f"window must be a str such as '2ms:12ms', got {type(window).__name__}")
    options = {"window": window, "min_snr": None if min_snr is None else real_number(min_snr, "min_snr")}
    if options["min_snr"] is not None and not -1000 <= options["min_snr"] <= 1000:
        raise ValueError(f"min_snr must be a number of decibels from -1000 to 1000, got {min_snr!r}")
    return options


def pick_many(traces: Any, threads: Optional[int] = None, *, dt: Optional[float] = None,
              delay: Optional[float] = None, scale: Any = "auto", window: Optional[str] = None,
              min_snr: Optional[float] = None) -> pd.DataFrame:
    """Pick every trace, on ``threads`` threads (default: all cores), the GIL released.

    traces: a 2-D array (one trace per row) or an iterable of anything
    :func:`pick` takes (1-D arrays, ObsPy-like traces, an ObsPy Stream,
    calfirst.Trace objects), each under pick's rules. dt, delay and scale
    apply to every trace that gives none of its own. window and min_snr are
    the tool's ``--window`` and ``--min-snr``, as for :func:`pick_files`.

    Returns a pandas DataFrame with the command-line tool's CSV columns, one
    row per trace in input order (``file`` empty, ``trace`` the position in
    ``traces``); missing values are <NA> or NaN. A trace that cannot be
    picked (empty, not numbers, not finite) gets an error row, as in
    :func:`pick_files`, and the others are picked.
    """
    workers = _threads(threads)
    options = _options(window, min_snr)
    if isinstance(traces, np.ndarray) and traces.dtype != object:
        if traces.ndim != 2:
            raise ValueError(f"traces must be 2-D (one trace per row), got an array of shape {traces.shape}")
        return _pick_matrix(traces, workers, dt, delay, scale, options)
    if isinstance(traces, (str, bytes)) or looks_like_trace(traces):
        raise TypeError("traces must be a 2-D array or an iterable of traces; use pick() for one trace")
    try:
        items = list(traces)
    except TypeError:
        raise TypeError(f"traces must be a 2-D array or an iterable of traces, got {type(traces).__name__}") from None
    n = len(items)
    default_dt = positive_seconds(dt, "dt")
    default_delay = finite_seconds(delay, "delay")
    used_scale = sample_scale(scale)
    lengths = _calfirst.ready_lengths(items) if used_scale is None else np.full(n, -1, dtype=np.int64)
    dts = np.full(n, np.nan if default_dt is None else default_dt)
    delays = np.full(n, default_delay)
    scales = np.ones(n)
    errors: List[Optional[str]] = [None] * n
    geometry = {name: np.full(n, np.nan) for name in GEOMETRY_COLUMNS}
    starts: List[Optional[int]] = [None] * n
    for i in np.flatnonzero(lengths < 0).tolist():
        try:
            src = source(items[i], dt, delay, scale)
        except (TypeError, ValueError) as error:
            items[i], errors[i] = None, str(error)
            continue
        items[i] = src.samples
        starts[i] = utc_microseconds(src.starttime)
        dts[i] = np.nan if src.dt is None else src.dt
        delays[i], scales[i] = src.delay, src.scale
        for name, value in (src.geometry or {}).items():
            if value is not None:
                geometry[name][i] = value
    return _frame(_calfirst.pick_list(items, workers, dts, delays, scales, errors, geometry, starts, options))


def _pick_matrix(traces: np.ndarray, workers: int, dt: Any, delay: Any, scale: Any,
                 options: Dict[str, Any]) -> pd.DataFrame:
    used_dt = positive_seconds(dt, "dt")
    used_delay = finite_seconds(delay, "delay")
    used_scale = sample_scale(scale)
    check_length(traces.shape[1])
    if used_scale is None and traces.dtype == np.int16:
        return _frame(_calfirst.pick_rows(np.ascontiguousarray(traces), workers,
                                          np.nan if used_dt is None else used_dt, used_delay, 1.0, options))
    # Each row is brought into int16 by itself, so each may have its own scale.
    return pick_many(list(traces), workers, dt=dt, delay=delay, scale=scale, window=options["window"],
                     min_snr=options["min_snr"])
