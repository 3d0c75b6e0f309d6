"""What callers may pass as samples, and how it becomes int16."""

from __future__ import annotations

import datetime
import math
import numbers
import warnings
from typing import Any, Dict, NamedTuple, Optional

import numpy as np

from . import _calfirst

# The library counts samples in a signed 32-bit integer.
MAX_SAMPLES = 2**31 - 1


class Source(NamedTuple):
    """A trace ready for the picker, with what it says about time."""

    samples: np.ndarray  # 1-D, C-contiguous, native int16
    dt: Optional[float]
    delay: float
    scale: float
    starttime: Any
    geometry: Optional[Dict[str, Optional[float]]] = None  # a calfirst.Trace's, by the tool's column names


_EPOCH = datetime.datetime(1970, 1, 1, tzinfo=datetime.timezone.utc)


def utc_microseconds(start: Any) -> Optional[int]:
    """A start time as microseconds since 1970 UTC: a datetime (a naive one taken as UTC), ObsPy's UTCDateTime
    or ISO 8601 text; None for None and for objects of other kinds."""
    if isinstance(start, str):
        try:
            start = datetime.datetime.fromisoformat(start)
        except ValueError:
            raise ValueError(f"a start time must be an ISO 8601 date and time, got {start!r}") from None
    if isinstance(start, datetime.datetime):
        if start.tzinfo is None:
            start = start.replace(tzinfo=datetime.timezone.utc)
        return (start - _EPOCH) // datetime.timedelta(microseconds=1)
    ns = getattr(start, "ns", None)  # UTCDateTime's nanoseconds since 1970
    if isinstance(ns, numbers.Integral) and not isinstance(ns, bool):
        return int(ns) // 1000
    return None


def utc_datetime(microseconds: int) -> datetime.datetime:
    """Microseconds since 1970 as a timezone-aware datetime in UTC."""
    return _EPOCH + datetime.timedelta(microseconds=microseconds)


def positive_seconds(value: Any, name: str) -> Optional[float]:
    if value is None:
        return None
    seconds = real_number(value, name)
    if not (math.isfinite(seconds) and seconds > 0.0):
        raise ValueError(f"{name} must be a finite number of seconds above 0, got {value!r}")
    return seconds


def finite_seconds(value: Any, name: str) -> float:
    if value is None:
        return 0.0
    seconds = real_number(value, name)
    if not math.isfinite(seconds):
        raise ValueError(f"{name} must be a finite number of seconds, got {value!r}")
    return seconds


def real_number(value: Any, name: str) -> float:
    if isinstance(value, (bool, np.bool_)) or not isinstance(value, numbers.Real):
        raise TypeError(f"{name} must be a real number, got {type(value).__name__}")
    try:
        return float(value)
    except OverflowError:
        raise ValueError(f"{name} is too large: {value!r}") from None


def sample_scale(value: Any) -> Optional[float]:
    """None for the tool's rule ("auto" or None), else the factor, checked."""
    if value is None or (isinstance(value, str) and value == "auto"):
        return None
    scale = real_number(value, "scale")
    if not (math.isfinite(scale) and scale > 0.0):
        raise ValueError(f"scale must be a finite number above 0 (int16 units per sample unit), got {value!r}")
    return scale


def check_length(length: int) -> None:
    """A trace the picker can take: 1 to 2**31 - 1 samples."""
    if length == 0:
        raise ValueError("samples is empty: the picker needs at least one sample")
    if length > MAX_SAMPLES:
        raise ValueError(f"{length} samples are more than the picker takes ({MAX_SAMPLES})")


def _array(samples: Any, ndim: int) -> np.ndarray:
    if isinstance(samples, np.ma.MaskedArray):
        if np.ma.is_masked(samples):
            raise ValueError("samples has masked (missing) values; fill or split the trace first")
        samples = samples.data
    if isinstance(samples, (str, bytes)):
        raise TypeError(f"samples must be numbers, got {type(samples).__name__}")
    array = np.asarray(samples)
    if array.ndim != ndim:
        raise ValueError(f"samples must be {ndim}-D, got an array of shape {array.shape}")
    if ndim == 1 or array.shape[0] > 0:
        check_length(array.shape[-1])
    return array


def _fit(array: np.ndarray, scale: Optional[float]) -> "tuple[np.ndarray, float]":
    """One trace by the command-line tool's rule (calfirst._calfirst.fit_int16)."""
    values = np.ascontiguousarray(array, dtype=np.float64)
    if scale is not None:
        # Every sample times the given scale, int16 or not: the product is what the rule rounds.
        values = values * scale
    try:
        samples, factor, clipped = _calfirst.fit_int16(values, 1.0, None if scale is None else 1.0)
    except ValueError as error:
        raise ValueError(str(error).replace("--scale", "scale")) from None
    if clipped:
        warnings.warn(f"{clipped} samples pushed past the int16 range by scale={scale} were saturated",
                      RuntimeWarning, stacklevel=5)
    return samples, (factor if scale is None else scale)


def as_int16(samples: Any, scale: Optional[float], ndim: int = 1) -> "tuple[np.ndarray, Any]":
    """The samples as a contiguous int16 array and the scale used (int16 units per sample unit).

    A contiguous int16 array passes without a copy. Without a scale the
    command-line tool's rule applies: whole numbers in the int16 range pass
    unchanged, others are multiplied so that the largest magnitude becomes
    32767. With a scale every sample is multiplied by it, then rounded half
    away from zero and saturated. ndim 2 takes one trace per row, each by
    itself, and gives one scale a row.
    """
    array = _array(samples, ndim)
    kind = array.dtype.kind
    if kind not in "iuf":
        what = "booleans" if kind == "b" else f"of dtype {array.dtype}"
        raise TypeError(f"samples must be integers or real numbers; got samples {what}")
    if scale is None and array.dtype == np.int16:
        ready = np.ascontiguousarray(array, dtype=np.int16)
        return ready, (1.0 if ndim == 1 else np.ones(ready.shape[0]))
    if ndim == 1:
        return _fit(array, scale)
    rows = [_fit(row, scale) for row in array]
    matrix = np.empty(array.shape, np.int16)
    for r, (row, _) in enumerate(rows):
        matrix[r] = row
    return matrix, np.array([factor for _, factor in rows], dtype=np.float64)


def looks_like_trace(value: Any) -> bool:
    """A calfirst.Trace or an ObsPy-like trace, not a plain array."""
    return hasattr(value, "__calfirst_source__") or (
        hasattr(value, "data") and hasattr(value, "stats") and not isinstance(value, np.ndarray))


def source(samples: Any, dt: Any = None, delay: Any = None, scale: Any = None) -> Source:
    """Samples, an ObsPy-like trace (.data, .stats.delta, .stats.starttime) or a calfirst.Trace."""
    starttime = None
    if hasattr(samples, "__calfirst_source__"):
        return samples.__calfirst_source__(dt, delay, scale)
    if looks_like_trace(samples):
        stats = samples.stats
        own_dt = getattr(stats, "delta", None)
        if own_dt is not None:
            dt = own_dt  # the trace's own interval wins, as in the tool
        starttime = getattr(stats, "starttime", None)
        samples = samples.data
    int16, used_scale = as_int16(samples, sample_scale(scale))
    return Source(int16, positive_seconds(dt, "dt"), finite_seconds(delay, "delay"), used_scale, starttime)
