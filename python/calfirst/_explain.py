"""explain: the analysis's own account of one pick."""

from dataclasses import dataclass
from typing import Any, List, Optional, Tuple

import numpy as np

from . import _calfirst
from ._pick import Pick
from ._samples import source


@dataclass(frozen=True)
class HalfWave:
    """One half-wave of a candidate's zero-point table (frame positions)."""

    start: float
    end: float
    start_estimated: bool  #: start was missing and set a fixed part of a period away
    end_estimated: bool
    peak_index: int  #: its largest deviation from the baseline
    peak_level: float


@dataclass(frozen=True)
class Quality:
    """How far to trust an accepted candidate's pick.

    snr is |peak level| / noise_rms, the noise measured about the baseline in
    the two periods before the onset (frames [noise_first, noise_last]);
    has_snr is False where there is no such window, snr infinite where the
    noise is exactly 0.
    """

    has_snr: bool
    noise_first: int
    noise_last: int
    noise_rms: float
    snr: float
    snr_db: float
    period_nominal: bool  #: the period is the nominal fallback, not a measure
    under_sampled: bool  #: the feature spans fewer than two frame samples


@dataclass(frozen=True)
class Candidate:
    """One candidate in the order the search found it, and its verdict.

    verdict is a stable code ("accepted", "ratio-gate", "no-zero-point",
    "past-short-input", "main-rejected", "beyond-count"), reason the same in
    words with the numbers behind it. Indices are frame indices (times
    Explanation.stride for the trace's samples); zero_points are the two
    baseline crossings before the candidate and the two after, None where
    not found.
    """

    ratio_peak_index: int
    change_index: int
    ratio_peak: float
    verdict: str
    reason: str
    gate_passed: bool
    gate_threshold: float
    baseline_first: int
    baseline_last: int
    base_intercept: float
    base_slope: float
    base_residual: float
    zero_points: Tuple[Optional[float], Optional[float], Optional[float], Optional[float]]
    half_waves: List[HalfWave]
    chosen_half_wave: int
    has_feature: bool
    validated_onset: int
    validated_peak: int
    onset_index: int
    peak_index: int
    peak_level: float
    feature_width: float
    quality: Quality

    @property
    def accepted(self) -> bool:
        return self.verdict == "accepted"


@dataclass(frozen=True, repr=False)
class Explanation:
    """The account of one call: what each stage of the analysis found.

    ``pick`` is the call's Pick (the same record as :func:`pick`);
    ``outcome`` a stable code ("reported", "straight-line", "no-candidate",
    "main-rejected", ...) and ``summary`` it in words. The curves are numpy
    arrays over the 512-sample frame, which holds every ``stride``-th sample
    of the trace (frame index i is trace sample i * stride); ``last_index``
    is the last frame index that holds input. ``period`` is in frame
    samples, ``period_source`` "half-waves", "spectrum" or "nominal", with
    ``period_reason`` in words. ``candidates`` are in the search's order;
    slot p of the record belongs to candidates[p].
    """

    pick: Pick
    outcome: str
    summary: str
    sample_count: int
    stride: int
    last_index: int
    frame: np.ndarray
    trend: np.ndarray
    detrended: np.ndarray
    period: int
    period_source: str
    half_wave_estimate: float
    spectrum_tried: bool
    judged_period: int
    band: Tuple[int, int]
    period_reason: str
    fit_intercept: np.ndarray
    fit_slope: np.ndarray
    fit_error: np.ndarray
    error_ratio: np.ndarray
    error_ratio_step: np.ndarray
    error_range: float
    ratio_first: int
    ratio_last: int
    searched: bool
    candidates: List[Candidate]

    @property
    def snr(self) -> Optional[float]:
        """Signal-to-noise ratio of the first arrival (slot 0), when it has one."""
        if not self.pick.accepted or not self.candidates or not self.candidates[0].quality.has_snr:
            return None
        return self.candidates[0].quality.snr

    def host_index(self, frame_index: Any) -> Any:
        """Frame index (or array of them) as the trace's sample index."""
        return np.asarray(frame_index) * self.stride

    def __repr__(self) -> str:
        # A summary: the curves are thousands of numbers, there to be plotted, not read.
        verdicts = ", ".join(c.verdict for c in self.candidates)
        return (f"Explanation(outcome={self.outcome!r}, period={self.period} ({self.period_source}), "
                f"stride={self.stride}, candidates=[{verdicts}], pick={self.pick!r})")


def _candidate(values: dict) -> Candidate:
    values = dict(values)
    values["half_waves"] = [HalfWave(**h) for h in values["half_waves"]]
    values["quality"] = Quality(**values["quality"])
    return Candidate(**values)


def explain(samples: Any, *, dt: Optional[float] = None, delay: Optional[float] = None,
            scale: Optional[float] = None) -> Explanation:
    """Pick one trace and tell how: the analysis's account as an :class:`Explanation`.

    Takes what :func:`pick` takes, under the same rules; the curves are
    numpy arrays, the candidates have verdicts and reasons, accepted ones a
    signal-to-noise figure (``Explanation.snr`` for the first arrival).
    """
    src = source(samples, dt, delay, scale)
    account = _calfirst.explain(src.samples)
    pick = Pick(account.pop("record"), account.pop("returned"), src.samples.size, src.dt, src.delay, src.scale,
                src.starttime)
    account["candidates"] = [_candidate(c) for c in account["candidates"]]
    return Explanation(pick=pick, **account)
