"""explain: the analysis account through the package, and plot's panel."""

import matplotlib

matplotlib.use("Agg")

import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402
import pytest  # noqa: E402

import calfirst  # noqa: E402
from calfirst._plot import WAVE  # noqa: E402
from conftest import arrival  # noqa: E402

VERDICTS = {"accepted", "ratio-gate", "no-zero-point", "past-short-input", "main-rejected", "beyond-count"}


@pytest.fixture(autouse=True)
def close_figures():
    yield
    plt.close("all")


def test_an_accepted_arrival_is_told_in_full():
    wave = arrival(length=1024, onset=300, period=52.0, damping=0.01, noise=300)
    e = calfirst.explain(wave, dt=0.002)
    p = calfirst.pick(wave, dt=0.002)
    assert e.pick.record == p.record and e.pick.onset_time == p.onset_time
    assert (e.outcome, e.stride, e.sample_count, e.last_index) == ("reported", 2, 1024, 511)
    assert e.period == p.period and e.period_source == "half-waves" and "measured" in e.period_reason
    for curve in (e.frame, e.trend, e.detrended, e.fit_error, e.error_ratio, e.error_ratio_step):
        assert curve.dtype == np.float32 and curve.shape == (512,)
    assert np.array_equal(e.frame, wave[::2].astype(np.float32))
    first = e.candidates[0]
    assert first.accepted and first.has_feature and e.host_index(first.onset_index) == p.onset
    assert first.half_waves[first.chosen_half_wave].peak_index == first.validated_peak
    assert first.quality.has_snr and e.snr == first.quality.snr > 10
    assert first.quality.snr_db == pytest.approx(20 * np.log10(first.quality.snr))


def test_quieter_traces_have_higher_snr():
    snr = [calfirst.explain(arrival(noise=n, seed=3)).snr for n in (3000, 300, 30)]
    assert snr[0] < snr[1] < snr[2]


@pytest.mark.parametrize("samples, outcome", [
    (np.zeros(512, np.int16), "straight-line"),
    (np.arange(-300, 300, dtype=np.int16), "straight-line"),
    ((np.random.default_rng(1).random(512) * 200 - 100).astype(np.int16), "main-rejected"),
])
def test_outcomes_without_a_report(samples, outcome):
    e = calfirst.explain(samples)
    assert e.outcome == outcome and not e.pick.accepted and e.snr is None and e.summary
    assert e.pick.record == bytes(76)
    assert all(c.verdict in VERDICTS and c.reason for c in e.candidates)
    if outcome == "main-rejected":
        assert e.candidates[0].verdict != "accepted" and e.candidates[0].reason in e.summary


def test_explain_takes_what_pick_takes():
    with pytest.raises(TypeError, match="booleans"):
        calfirst.explain(np.zeros(512, bool))
    with pytest.raises(ValueError, match="empty"):
        calfirst.explain([])
    wave = arrival()
    assert calfirst.explain(wave.tolist()).pick.record == calfirst.pick(wave).record
    assert calfirst.explain(wave / 4.0, scale=4.0).pick.scale == 4.0


def test_the_panel_shows_every_candidate_and_why():
    wave = np.concatenate([arrival(noise=300), arrival(noise=300)[::-1] // 2])
    e = calfirst.explain(wave)
    trace_ax, panel = calfirst.plot(wave, e)
    assert panel.get_yscale() == "log"
    interior = [l for l in panel.lines if l.get_color() == WAVE]
    assert len(interior) == 1 and interior[0].get_xdata()[0] == e.ratio_first * e.stride
    assert np.array_equal(interior[0].get_ydata(), e.error_ratio[e.ratio_first:e.ratio_last + 1])
    marks = [l.get_xdata()[0] for l in panel.lines if list(l.get_ydata()) == [0, 1]]  # axvline
    assert marks == [c.ratio_peak_index * e.stride for c in e.candidates]
    words = [t.get_text() for t in panel.texts]
    assert f"ratio gate: a peak must rise above {e.candidates[0].gate_threshold:.3g}" in words
    assert [f"slot {p}" for p in range(len(e.candidates))] == [w for w in words if w.startswith("slot ") and len(w) < 8]
    told = " ".join(words)
    for c in e.candidates:
        assert c.reason in told
    assert f"signal-to-noise {e.candidates[0].quality.snr_db:.3g} dB" in told
    assert f"Period {e.period} (decimated samples)" in told
    timed = calfirst.plot(wave, calfirst.explain(wave, dt=0.001))
    assert timed[0].get_xlabel() == "time (ms)" and timed[1].get_xlabel().startswith("time (ms); grey")
    assert timed[1].get_xlim() == timed[0].get_xlim()


def test_a_rejected_trace_says_why():
    noise = (np.random.default_rng(1).random(512) * 200 - 100).astype(np.int16)
    e = calfirst.explain(noise)
    fig, axes = plt.subplots(2)
    assert calfirst.plot(noise, e, ax=axes) == (axes[0], axes[1])
    texts = [t.get_text() for t in axes[0].texts]
    assert "REJECTED" in texts and " ".join(e.summary.split()) in [" ".join(t.split()) for t in texts]
    with pytest.raises(TypeError, match="pair of axes"):
        calfirst.plot(noise, e, ax=axes[0])


def test_repr_is_a_summary_not_the_curves():
    e = calfirst.explain(arrival())
    text = repr(e)
    assert len(text) < 300 and text.startswith("Explanation(outcome='reported', period=")
    assert "candidates=[accepted" in text and "Pick(accepted=True" in text
