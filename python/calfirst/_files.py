"""read and pick_files: the waveform readers and the command-line tool's rows."""

import csv
import datetime
import io
import math
import os
import warnings
from typing import Any, Dict, Iterable, List, NamedTuple, Optional, Sequence, Union

import numpy as np
import pandas as pd

from . import _calfirst
from ._pick import COLUMNS, GEOMETRY_COLUMNS, _options, _threads
from ._samples import MAX_SAMPLES, Source, positive_seconds, sample_scale, utc_datetime

PathLike = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]


class ReadError(OSError):
    """A file that cannot be read as a waveform; the message names the file and the place."""


class TraceWarning(NamedTuple):
    """Something worth telling about a trace that was read: a stable code and a message.

    Codes: "truncated" (the file ends before the samples its header
    promises), "noise-records", "text-records" and "trailing-bytes"
    (miniSEED bytes that were skipped or left unread), "steim-integrity" (a
    miniSEED record whose samples may be wrong), "uneven-time" (a text time
    column with uneven steps), "unreadable-time" and "time-basis" (a start
    time that cannot be read, or is not UTC).
    """

    code: str
    message: str


class Trace:
    """One trace of a file, as the file stores it.

    ``samples`` are the stored values (float64); times ``units_per_sample``
    they are in the file's unit. ``dt`` is the sample interval in seconds
    (None when the file gives none), ``delay`` the time of sample 0, and
    ``headers`` what the file says about the trace, name to text as the
    file gives them (SEG-2 its free strings; miniSEED network, station,
    location, channel, quality, start_time, sample_rate; sound files format,
    encoding, channels, channel, sample_rate; text column and name; bytes that
    are not UTF-8 as replacement characters, as in the tool's JSON Lines). ``error`` is set, and
    ``samples`` empty, for a trace the file cuts off; ``warnings`` are
    :class:`TraceWarning` tuples; ``geometry`` the source and receiver
    positions and the offset in metres by the tool's column names
    (source_x ... offset), None where the file gives none. ``starttime`` is
    the trace's time zero (from which ``delay`` and the onset times count)
    as a timezone-aware datetime in UTC, where the file gives it: miniSEED
    its first record's start, SEG-2 ACQUISITION_DATE and ACQUISITION_TIME
    (taken as UTC), SEG-Y its trace header's time in a UTC or GMT time
    basis; else None. ``Pick.onset_at`` is then the onset's. :func:`pick` and :func:`plot` take a Trace
    and bring it into int16 as the command-line tool does (:meth:`int16`).
    """

    __slots__ = ("samples", "dt", "delay", "headers", "units_per_sample", "path", "index", "error", "warnings",
                 "geometry", "starttime")

    def __init__(self, samples: np.ndarray, dt: Optional[float] = None, delay: float = 0.0,
                 headers: Optional[Dict[str, str]] = None, units_per_sample: float = 1.0,
                 path: Optional[str] = None, index: int = 0, error: Optional[str] = None,
                 warnings: Sequence[TraceWarning] = (),
                 geometry: Optional[Dict[str, Optional[float]]] = None,
                 starttime: Optional[datetime.datetime] = None) -> None:
        self.samples = samples
        self.dt = dt
        self.delay = delay
        self.headers = {} if headers is None else headers
        self.units_per_sample = units_per_sample
        self.path = path
        self.index = index
        self.error = error
        self.warnings = list(warnings)
        self.geometry = {name: None for name in GEOMETRY_COLUMNS} if geometry is None else geometry
        self.starttime = starttime

    def int16(self, scale: Optional[float] = None) -> "tuple[np.ndarray, float]":
        """The samples the picker gets, and the scale (int16 units per file unit).

        Whole numbers in the int16 range pass unchanged; other samples are
        multiplied so that the largest magnitude becomes 32767, or by
        ``scale``, rounded and saturated (with a RuntimeWarning).
        """
        if self.error is not None:
            raise ValueError(f"{self!r} could not be read: {self.error}")
        used = sample_scale(scale)
        samples, factor, clipped = _calfirst.fit_int16(self.samples, self.units_per_sample, used)
        if clipped:
            warnings.warn(f"{clipped} samples pushed past the int16 range by scale={used} were saturated",
                          RuntimeWarning, stacklevel=2)
        return samples, factor

    def __calfirst_source__(self, dt: Any, delay: Any, scale: Any) -> Source:
        samples, factor = self.int16(scale)
        own_dt = self.dt if self.dt is not None else positive_seconds(dt, "dt")
        return Source(samples, own_dt, self.delay, factor, self.starttime, self.geometry)

    def __len__(self) -> int:
        return len(self.samples)

    def __repr__(self) -> str:
        where = f"{self.path!r} trace {self.index}, " if self.path is not None else ""
        if self.error is not None:
            return f"Trace({where}error={self.error!r})"
        return f"Trace({where}{len(self.samples)} samples, dt={self.dt}, delay={self.delay})"


def _require_files() -> None:
    if not _calfirst.HAVE_FILES:
        raise RuntimeError("this calfirst was built without the waveform readers "
                           "(the calfirst tool's libraries were missing at build time)")


def _fspath(path: Any) -> bytes:
    try:
        return os.fsencode(path)
    except TypeError:
        raise TypeError(f"a path must be str, bytes or os.PathLike, got {type(path).__name__}") from None


def read(path: PathLike, *, raw: bool = False, samples_per_trace: Optional[int] = None,
         time_column: Optional[int] = None, columns: Optional[Iterable[int]] = None) -> List[Trace]:
    """Read the traces of one waveform file, its format told by content.

    Text (one trace per column), SEG-2, SEG-Y, Seismic Unix, miniSEED, sound files; with
    ``raw=True`` headerless little-endian int16, cut into traces of
    ``samples_per_trace``. For text, ``time_column`` is the column of times
    in seconds (it gives the interval and delay and is no trace; without it
    a column headed "time" or "t" is taken) and ``columns`` the columns to
    read as traces, both counted from 1 as the tool's ``--time-column`` and
    ``--columns``. Raises FileNotFoundError and the like for a file that
    cannot be opened, and :class:`ReadError` (an OSError) naming the file
    and the place for one that cannot be read; a trace the file cuts off
    has its ``error`` set.
    """
    _require_files()
    encoded = _fspath(path)
    name = os.fsdecode(encoded)
    options = _read_options(raw, samples_per_trace, time_column, columns)
    with open(name, "rb"):  # the system's own error for a missing file, a directory, no access
        pass
    try:
        items = _calfirst.read(encoded, options)
    except _calfirst.ReadError as error:
        raise ReadError(f"{name}: {error}") from None
    return [Trace(item["samples"], item["dt"], item["delay"], item["headers"], item["units_per_sample"], name, i,
                  item["error"], [TraceWarning(*w) for w in item["warnings"]], item["geometry"],
                  None if item["start"] is None else utc_datetime(item["start"]))
            for i, item in enumerate(items)]


def _read_options(raw: Any, samples_per_trace: Any, time_column: Any, columns: Any) -> Dict[str, Any]:
    return {"raw": bool(raw), "samples_per_trace": _samples_per_trace(samples_per_trace),
            "time_column": None if time_column is None else _column(time_column, "time_column"),
            "columns": [] if columns is None else [_column(c, "columns") for c in _iterable(columns, "columns")]}


def _column(value: Any, name: str) -> int:
    if isinstance(value, bool) or not isinstance(value, (int, np.integer)) or not 1 <= value <= MAX_SAMPLES:
        raise ValueError(f"{name} counts columns from 1: got {value!r}")
    return int(value)


def _iterable(value: Any, name: str) -> Iterable[Any]:
    if isinstance(value, (str, bytes)) or not hasattr(value, "__iter__"):
        raise TypeError(f"{name} must be an iterable of column numbers, got {type(value).__name__}")
    return value


def _samples_per_trace(value: Optional[int]) -> int:
    if value is None:
        return 0
    if isinstance(value, bool) or not isinstance(value, (int, np.integer)) or not 1 <= value <= MAX_SAMPLES:
        raise ValueError(f"samples_per_trace must be an int from 1 to {MAX_SAMPLES}, got {value!r}")
    return int(value)


def _paths(paths: Any) -> List[bytes]:
    if isinstance(paths, (str, bytes, os.PathLike)):
        return [_fspath(paths)]
    try:
        return [_fspath(p) for p in paths]
    except TypeError as error:
        if "not iterable" in str(error):
            raise TypeError(f"paths must be a path or an iterable of paths, got {type(paths).__name__}") from None
        raise


def pick_files(paths: Union[PathLike, Iterable[PathLike]], jobs: Optional[int] = None, *,
               dt: Optional[float] = None, scale: Optional[float] = None, raw: bool = False,
               samples_per_trace: Optional[int] = None, time_column: Optional[int] = None,
               columns: Optional[Iterable[int]] = None, window: Optional[str] = None,
               min_snr: Optional[float] = None, progress: bool = False) -> pd.DataFrame:
    """Read and pick files as ``calfirst --format csv`` does, on ``jobs`` threads (default: all cores).

    paths: a file or directory, or an iterable of them; a directory stands
    for the regular files directly in it, in name order. dt and scale are
    the tool's ``--dt`` and ``--scale`` (for files that give no interval,
    and for samples that are not int16); raw, samples_per_trace,
    time_column and columns its ``--raw``, ``--samples``, ``--time-column``
    and ``--columns``, as for :func:`read`; window its ``--window``
    ("1000:5000", "2ms:12ms": the stretch of each trace analysed, indices
    and times staying the whole trace's) and min_snr its ``--min-snr`` (dB:
    picks below it are rejected, with the reason in the row). progress:
    show a progress bar counting the traces picked (tqdm, Debian's
    python3-tqdm).

    Returns the tool's CSV rows as a DataFrame, in input order: one row per
    trace, one row with only ``file`` and ``error`` for a file that could
    not be read, and the readers' and the tool's ``warnings``.
    """
    _require_files()
    options = _read_options(raw, samples_per_trace, time_column, columns)
    options.update(_options(window, min_snr))
    arguments = (_paths(paths), _threads(jobs), positive_seconds(dt, "dt"), sample_scale(scale), options)
    if not progress:
        return csv_frame(_calfirst.csv_rows(*arguments))
    try:
        from tqdm import tqdm
    except ImportError:
        raise ImportError("progress=True needs tqdm (Debian: apt install python3-tqdm; else pip install tqdm)") from None
    with tqdm(unit=" traces", desc="calfirst") as bar:
        def advance(done: int) -> None:
            bar.update(done - bar.n)
        return csv_frame(_calfirst.csv_rows(*arguments, advance))


#: The tool's CSV columns by name, with their pandas dtypes.
COLUMN_TYPES = {name: dtype for name, dtype, _ in COLUMNS}


def _infer(cells: List[str]) -> str:
    present = [c for c in cells if c != ""]
    if present and all(c in ("true", "false") for c in present):
        return "boolean"
    for kind, parse in (("Int64", int), ("float64", float)):
        try:
            for c in present:
                parse(c)
            return kind
        except ValueError:
            continue
    return "str"


def _typed(cells: List[str], kind: str) -> Any:
    if kind == "str":
        return np.array([c if c != "" else None for c in cells], dtype=object)
    if kind == "boolean":
        return pd.array([None if c == "" else c == "true" for c in cells], dtype="boolean")
    if kind in ("Int32", "Int64"):
        return pd.array([int(c) if c != "" else None for c in cells], dtype=kind)
    return np.array([float(c) if c != "" else math.nan for c in cells], dtype=kind)


def _file_text(cell: str) -> str:
    """Text from a file (a header, a message quoting it) as the tool's JSON Lines give it: bytes that are not
    UTF-8 as replacement characters."""
    return cell.encode("utf-8", "surrogateescape").decode("utf-8", "replace")


def csv_frame(text: bytes) -> pd.DataFrame:
    """The tool's CSV output as a typed DataFrame; columns it adds later keep their values, typed by content.

    File names keep their bytes as os.fsdecode does; other text that is not UTF-8 gets replacement characters.
    """
    clean = True
    try:
        decoded = text.decode("utf-8")
    except UnicodeDecodeError:
        decoded, clean = text.decode("utf-8", "surrogateescape"), False
    rows = list(csv.reader(io.StringIO(decoded, newline="")))
    header, body = rows[0], rows[1:]
    columns = {}
    for i, name in enumerate(header):
        cells = [row[i] for row in body]
        if not clean and name != "file":
            cells = [_file_text(c) for c in cells]
        columns[name] = _typed(cells, COLUMN_TYPES.get(name) or _infer(cells))
    return pd.DataFrame(columns, columns=header)
