"""plot: the tool's trace picture on matplotlib axes."""

import matplotlib

matplotlib.use("Agg")

import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402
import pytest  # noqa: E402

import calfirst  # noqa: E402
from calfirst._plot import baseline_before  # noqa: E402
from conftest import arrival  # noqa: E402


@pytest.fixture(autouse=True)
def close_figures():
    yield
    plt.close("all")


def texts(ax):
    return [t.get_text() for t in ax.texts]


@pytest.mark.parametrize("dt, delay", [(None, None), (0.001, -0.05)])
def test_marks_of_an_accepted_pick(dt, delay):
    wave = np.concatenate([arrival(noise=300), arrival(noise=300)[::-1] // 2])
    p = calfirst.pick(wave, dt=dt, delay=delay)
    assert len(p.slots) == 2
    ax = calfirst.plot(wave, p, dt=dt)
    x = (lambda i: ((delay + np.asarray(i, float) * dt) * 1e3)) if dt else (lambda i: i)  # ms, as the tool
    line = ax.lines[0]
    assert np.array_equal(line.get_ydata(), wave) and np.array_equal(line.get_xdata(), x(np.arange(wave.size)))
    onsets = [l.get_xdata()[0] for l in ax.lines if list(l.get_ydata()) == [0, 1]]  # axvline
    assert onsets == [x(s.onset) for s in p.slots]
    peaks = [(l.get_xdata()[0], l.get_ydata()[0]) for l in ax.lines if l.get_marker() == "o"]
    assert peaks == [(x(s.peak), wave[s.peak]) for s in p.slots]
    spans = [patch.get_xy()[:, 0] for patch in ax.patches]
    assert [(v.min(), v.max()) for v in spans] == [(x(s.onset), x(s.onset + float(s.width))) for s in p.slots]
    period = p.period * p.stride
    assert f"period {p.period} frame samples = {period} samples" in texts(ax)
    baselines = [l for l in ax.lines if l.get_linestyle() == "--"]
    assert [l.get_ydata()[0] for l in baselines] == [baseline_before(wave, s.onset, period) for s in p.slots]
    assert ax.get_xlabel() == ("time (ms)" if dt else "sample index")
    assert [l.get_label() for l in ax.get_legend().get_texts()] == [] or \
        [t.get_text() for t in ax.get_legend().get_texts()] == ["onset", "peak", "half-wave", "baseline"]
    tops = [a for a in ax.child_axes if a.get_xlabel() == "sample index"]
    assert len(tops) == (1 if dt else 0)
    lines = "\n".join(texts(ax)).splitlines()
    timed = f" ({p.slots[1].onset_time:.6g} s)" if dt else ""
    hertz = f" ({p.slots[1].frequency:.5g} Hz)" if dt else ""
    assert "accepted" in lines and f"slot 1: onset {p.slots[1].onset}{timed}, peak {p.slots[1].peak} level " \
        f"{float(p.slots[1].level):.6g}, half-wave {float(p.slots[1].width):.5g} samples{hertz}, {p.slots[1].grade}" \
        in lines


def test_an_aimed_window_is_shaded():
    wave = np.concatenate([np.zeros(6000, np.int16), arrival(length=2192, onset=100, period=60.0, damping=0.01)])
    p = calfirst.pick(wave, window="auto")
    assert p.accepted and p.window.source == "auto-arrival" and p.window.first < 6100 < p.window.last
    assert abs(p.onset - 6100) <= 30 and p.grade == "good"
    ax = calfirst.plot(wave, p)
    spans = [patch.get_xy()[:, 0] for patch in ax.patches]
    assert (p.window.first, p.window.last) in [(v.min(), v.max()) for v in spans]


def test_warnings_are_drawn_under_the_slots(tmp_path):
    path = tmp_path / "uneven.txt"
    wave = arrival(length=600)
    path.write_text("t a\n" + "".join(f"{i * 0.001 + (0.0005 if i % 7 == 0 else 0)} {v}\n"
                                      for i, v in enumerate(wave)))
    (trace,) = calfirst.read(path)
    ax = calfirst.plot(trace)
    warned = [t for t in ax.texts if t.get_text().startswith("warning uneven-time: the time column's steps")]
    assert len(warned) == 1 and warned[0].get_fontweight() == "bold"


def test_rejected_trace_is_marked():
    ax = calfirst.plot(np.zeros(700, np.int16))
    assert "REJECTED" in texts(ax) and "REJECTED: the picker reported no arrival" in texts(ax)
    assert len(ax.patches) == 0


def test_traces_from_files_and_given_axes():
    trace = calfirst.read(calfirst_samples() / "sonic_float_be.sg2")[1]
    fig, axes = plt.subplots(2)
    assert calfirst.plot(trace, ax=axes[1]) is axes[1]
    assert np.array_equal(axes[1].lines[0].get_ydata(), trace.int16()[0])
    assert any(t.endswith("sonic_float_be.sg2  trace 1") for t in texts(axes[1]))
    assert any("per file unit" in t for t in texts(axes[1]))


def calfirst_samples():
    import pathlib
    return pathlib.Path(__file__).resolve().parents[2] / "samples"


@pytest.mark.parametrize("samples, onset, period, expected", [
    ([1, 2, 3, 4, 5, 6], 4, 1, 3.5),    # the two samples before the onset
    ([1, 2, 3, 4, 5, 6], 4, 5, 2.5),    # no further back than sample 0
    ([1, 2, 3, 4, 5, 6], 0, 2, 1.0),    # nothing before: the onset sample
    ([1, 2, 3, 4, 5, 6], 99, 1, 5.5),   # past the end: the last two
    ([1, 2, 3, 4, 5, 6], 3, 0, 2.5),    # no period: two samples
])
def test_baseline_is_the_mean_of_the_two_periods_before(samples, onset, period, expected):
    assert baseline_before(np.array(samples, np.int16), onset, period) == expected


def test_refusals():
    wave = arrival()
    with pytest.raises(ValueError, match="the pick is of 512 samples, the trace has 600"):
        calfirst.plot(arrival(length=600), calfirst.pick(wave))
    with pytest.raises(TypeError, match="calfirst.Pick"):
        calfirst.plot(wave, "pick")
    with pytest.raises(TypeError, match="of dtype <U1"):
        calfirst.plot(np.array(["1"] * 512))


def test_the_readme_example_makes_its_figure(tmp_path):
    import os
    import runpy
    import sys
    root = calfirst_samples().parent
    output = tmp_path / "figure.png"
    cwd, argv = os.getcwd(), sys.argv
    os.chdir(root)
    sys.argv = ["first_arrivals.py", str(output)]
    try:
        runpy.run_path(str(root / "python" / "examples" / "first_arrivals.py"), run_name="__main__")
    finally:
        os.chdir(cwd)
        sys.argv = argv
    assert output.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
