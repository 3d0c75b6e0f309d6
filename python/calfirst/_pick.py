"""pick and pick_many: the library's record, decoded."""


import os
from typing import Any, Dict, Iterable, NamedTuple, Optional, Sequence, Tuple

import numpy as np
import pandas as pd

from . import _calfirst
from ._samples import Source, as_int16, finite_seconds, looks_like_trace, positive_seconds, sample_scale, source

FRAME_LENGTH = 512
SLOTS = 3
# The tool's CSV columns after the warnings: positions and offset, in metres.
GEOMETRY_COLUMNS = ("source_x", "source_y", "source_z", "receiver_x", "receiver_y", "receiver_z", "offset")
# The account's codes, in the order of its enumerations.
PERIOD_SOURCES = ("half-waves", "spectrum", "nominal")
VERDICTS = ("accepted", "ratio-gate", "no-zero-point", "past-short-input", "main-rejected", "beyond-count")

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


class Pick:
    """What the picker reports for one trace.

    ``accepted`` tells whether it found an arrival; ``slots`` holds the
    reported candidates (slot 0, the first arrival, always among them when
    accepted); ``onset``, ``peak``, ``level``, ``width``, ``onset_time`` and
    ``frequency`` are slot 0's, or None. ``period`` is in decimated samples,
    as the record gives it (``period * stride`` samples of the trace).
    ``record`` is the library's 76-byte record, cleared before the call.
    """

    __slots__ = ("record", "accepted", "sample_count", "dt", "delay", "scale", "starttime", "_slots")

    def __init__(self, record: bytes, accepted: bool, sample_count: int, dt: Optional[float] = None,
                 delay: float = 0.0, scale: float = 1.0, starttime: Any = None) -> None:
        self.record = record
        self.accepted = accepted
        self.sample_count = sample_count
        self.dt = dt
        self.delay = delay
        self.scale = scale
        self.starttime = starttime
        self._slots: Optional[Tuple[Slot, ...]] = None

    @property
    def stride(self) -> int:
        """Samples of the trace per decimated sample."""
        return decimation_stride(self.sample_count)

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
            self._slots = tuple(_decode_slots(np.frombuffer(self.record, RECORD_DTYPE)[0], self.dt, self.delay))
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
        """starttime + onset_time, for traces that carry a start time (ObsPy's UTCDateTime)."""
        if self.starttime is None or self.onset_time is None:
            return None
        return self.starttime + self.onset_time

    def __repr__(self) -> str:
        if not self.accepted:
            return f"Pick(accepted=False, samples={self.sample_count})"
        slots = ", ".join(f"{s.slot}: onset={s.onset} peak={s.peak} level={s.level!s} width={s.width!s}"
                          for s in self.slots)
        return f"Pick(accepted=True, period={self.period}, slots={{{slots}}})"


def _onset_time(onset: int, dt: Optional[float], delay: float) -> Optional[float]:
    return None if dt is None else delay + onset * dt


def _frequency(width: np.float32, dt: Optional[float]) -> Optional[float]:
    return 1.0 / (2.0 * float(width) * dt) if dt is not None and width > 0.0 else None


def _decode_slots(record: np.void, dt: Optional[float], delay: float) -> Iterable[Slot]:
    for p in range(SLOTS):
        if record["candidate_valid"][p]:
            onset = int(record["onset_index"][p])
            width = record["feature_width"][p]
            yield Slot(p, onset, int(record["peak_index"][p]), record["peak_level"][p], width,
                       _onset_time(onset, dt, delay), _frequency(width, dt))


def _picked(src: Source) -> Pick:
    accepted, record = _calfirst.pick(src.samples)
    return Pick(record, accepted, src.samples.size, src.dt, src.delay, src.scale, src.starttime)


def pick(samples: Any, *, dt: Optional[float] = None, delay: Optional[float] = None,
         scale: Optional[float] = None) -> Pick:
    """Pick the first arrival in one trace.

    samples: a 1-D array-like, an ObsPy-like trace (``.data``, ``.stats.delta``,
    ``.stats.starttime`` optional) or a :class:`calfirst.Trace`. A contiguous
    int16 array is passed to the library without a copy; other integers must
    lie in the int16 range; floating-point samples are refused unless
    ``scale`` (int16 units per sample unit) is given, and are then multiplied
    by it, rounded half away from zero and saturated (with a RuntimeWarning).
    dt: sample interval in seconds, for onset times and frequencies, where
    the samples carry none of their own (a trace's own interval wins).
    delay: seconds from time zero to sample 0 (default 0; a calfirst.Trace
    keeps the delay its file gives).

    Raises TypeError or ValueError for input the picker cannot take.
    """
    if scale is None and delay is None and type(samples) is np.ndarray:
        try:
            accepted, record = _calfirst.pick(samples)
        except TypeError:
            pass  # not a contiguous int16 array: the general route below
        else:
            return Pick(record, accepted, samples.size, positive_seconds(dt, "dt"))
    return _picked(source(samples, dt, delay, scale))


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


def _frame(columns: dict, sample_counts: np.ndarray, dt: np.ndarray, scale: np.ndarray,
           geometry: Optional[Dict[str, np.ndarray]] = None) -> pd.DataFrame:
    """The tool's CSV columns from the batch's rows; file and error stay empty."""
    n = len(sample_counts)

    def ints(values: np.ndarray, missing: Optional[np.ndarray] = None) -> pd.arrays.IntegerArray:
        return pd.arrays.IntegerArray(values, np.zeros(n, bool) if missing is None else missing.view(bool))

    def coded(codes: np.ndarray, names: tuple) -> np.ndarray:
        # 0 for none, else 1 + the position in names.
        return np.array((None,) + tuple(names), dtype=object)[codes]

    frame = {
        "file": np.full(n, None, dtype=object),
        "trace": ints(np.arange(n, dtype=np.int64)),
        "samples": ints(sample_counts.astype(np.int64)),
        "accepted": pd.arrays.BooleanArray(columns["accepted"].view(bool), np.zeros(n, bool)),
        "period": ints(columns["period"], columns["period_missing"]),
        "period_source": coded(columns["period_source"], PERIOD_SOURCES),
        "scale": scale,
        "dt": dt,
    }
    for p in range(SLOTS):
        missing = columns[f"slot_missing_{p}"]
        frame[f"onset_index_{p}"] = ints(columns[f"onset_index_{p}"], missing)
        frame[f"peak_index_{p}"] = ints(columns[f"peak_index_{p}"], missing.copy())
        for name in ("peak_level", "feature_width", "onset_time", "frequency", "snr_db"):
            frame[f"{name}_{p}"] = columns[f"{name}_{p}"]
        frame[f"verdict_{p}"] = coded(columns[f"verdict_{p}"], VERDICTS)
        frame[f"reason_{p}"] = columns[f"reason_{p}"]
    frame["error"] = np.full(n, None, dtype=object)
    frame["warnings"] = np.full(n, None, dtype=object)
    for name in GEOMETRY_COLUMNS:
        frame[name] = geometry[name] if geometry is not None else np.full(n, np.nan)
    return pd.DataFrame(frame, copy=False)


def pick_many(traces: Any, threads: Optional[int] = None, *, dt: Optional[float] = None,
              delay: Optional[float] = None, scale: Optional[float] = None) -> pd.DataFrame:
    """Pick every trace, on ``threads`` threads (default: all cores), the GIL released.

    traces: a 2-D array (one trace per row) or an iterable of anything
    :func:`pick` takes (1-D arrays, ObsPy-like traces, an ObsPy Stream,
    calfirst.Trace objects), each under pick's rules. dt, delay and scale
    apply to every trace that gives none of its own.

    Returns a pandas DataFrame with the command-line tool's CSV columns, one
    row per trace in input order (``file`` and ``error`` empty, ``trace`` the
    position in ``traces``); missing values are <NA> or NaN.
    """
    workers = _threads(threads)
    if isinstance(traces, np.ndarray) and traces.dtype != object:
        if traces.ndim != 2:
            raise ValueError(f"traces must be 2-D (one trace per row), got an array of shape {traces.shape}")
        return _pick_matrix(traces, workers, dt, delay, scale)
    if isinstance(traces, (str, bytes)) or looks_like_trace(traces):
        raise TypeError("traces must be a 2-D array or an iterable of traces; use pick() for one trace")
    try:
        items = list(traces)
    except TypeError:
        raise TypeError(f"traces must be a 2-D array or an iterable of traces, got {type(traces).__name__}") from None
    n = len(items)
    default_dt = positive_seconds(dt, "dt")
    lengths = _calfirst.ready_lengths(items) if scale is None else np.full(n, -1, dtype=np.int64)
    dts = np.full(n, np.nan if default_dt is None else default_dt)
    delays = np.full(n, finite_seconds(delay, "delay"))
    scales = np.ones(n)
    geometry = {name: np.full(n, np.nan) for name in GEOMETRY_COLUMNS}
    for i in np.flatnonzero(lengths < 0).tolist():
        try:
            src = source(items[i], dt, delay, scale)
        except (TypeError, ValueError) as error:
            raise type(error)(f"trace {i}: {error}") from None
        items[i] = src.samples
        lengths[i] = src.samples.size
        dts[i] = np.nan if src.dt is None else src.dt
        delays[i], scales[i] = src.delay, src.scale
        for name, value in (src.geometry or {}).items():
            if value is not None:
                geometry[name][i] = value
    return _frame(_calfirst.pick_list(items, workers, dts, delays), lengths, dts, scales, geometry)


def _pick_matrix(traces: np.ndarray, workers: int, dt: Any, delay: Any, scale: Any) -> pd.DataFrame:
    used_scale = None if scale is None else sample_scale(scale)
    used_dt = positive_seconds(dt, "dt")
    used_delay = finite_seconds(delay, "delay")
    matrix = as_int16(traces, used_scale, ndim=2)
    rows, length = matrix.shape
    dt_value = np.nan if used_dt is None else used_dt
    columns = _calfirst.pick_rows(matrix, workers, dt_value, used_delay)
    return _frame(columns, np.full(rows, length, dtype=np.int64), np.full(rows, dt_value),
                  np.full(rows, 1.0 if used_scale is None else used_scale))
