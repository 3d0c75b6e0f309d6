"""pick: the record, its decoding, and the input rules."""

import struct
import tracemalloc
import types
import warnings

import numpy as np
import pytest

import calfirst
from conftest import arrival


def decoded(record):
    """The record by its C layout, independently of RECORD_DTYPE."""
    fields = struct.unpack("<i3BB3i3f3i3f3fif", record)
    return {"valid": fields[1:4], "onset": fields[5:8], "level": fields[8:11], "peak": fields[11:14],
            "width": fields[14:17], "spare": fields[17:20], "period": fields[20], "factor": fields[21]}


def test_accepted_pick_decodes_the_record(wave):
    p = calfirst.pick(wave, dt=0.002, delay=-0.1)
    r = decoded(p.record)
    assert p.accepted and len(p.record) == 76
    assert p.period == r["period"] and r["factor"] == 1.0
    assert [s.slot for s in p.slots] == [i for i in range(3) if r["valid"][i]]
    for s in p.slots:
        assert (s.onset, s.peak) == (r["onset"][s.slot], r["peak"][s.slot])
        assert (float(s.level), float(s.width)) == (r["level"][s.slot], r["width"][s.slot])
        assert s.onset_time == float(f"{-0.1 + s.onset * 0.002:.15g}")  # to 15 digits, without float noise
        assert s.frequency == 1.0 / (2.0 * float(s.width) * 0.002)
    assert abs(p.onset - 200) <= 3 and p.onset == p.slots[0].onset
    assert p.frequency == pytest.approx(1 / (26 * 0.002), rel=0.15)
    # What the console shows says how far to trust each slot.
    assert f"0: onset={p.onset} " in repr(p) and f"grade={p.slots[0].grade}" in repr(p) and p.slots[0].grade


def test_times_need_dt(wave):
    p = calfirst.pick(wave)
    assert p.onset_time is None and p.frequency is None and p.dt is None


@pytest.mark.parametrize("samples", [np.zeros(512, np.int16), np.full(3, 700, np.int16)])
def test_rejected_pick_has_a_clear_record(samples):
    p = calfirst.pick(samples, dt=0.001)
    assert not p.accepted and p.record == bytes(76)
    assert p.period is None and p.slots == () and p.onset is None and p.onset_time is None


def test_long_trace_is_reported_in_its_own_samples():
    p = calfirst.pick(arrival(length=2048, onset=800, period=104.0, damping=0.005))
    assert p.stride == 4 and abs(p.onset - 800) <= 12
    assert p.period == pytest.approx(26, abs=3)  # decimated samples


def test_int16_is_passed_without_a_copy():
    big = np.tile(arrival(), 20000)  # 10 million samples, 20 MB
    tracemalloc.start()
    try:
        calfirst.pick(big)
        calfirst.pick(big[10:])  # a contiguous view
        _, peak = tracemalloc.get_traced_memory()
    finally:
        tracemalloc.stop()
    assert peak < 1_000_000


@pytest.mark.parametrize("convert", [
    lambda w: w.astype(np.int8 if np.abs(w).max() < 128 else np.int32),
    lambda w: w.astype(np.int32), lambda w: w.astype(np.int64), lambda w: w.astype(">i2"),
    lambda w: w.astype(np.int64).tolist(), lambda w: tuple(int(v) for v in w),
    lambda w: np.repeat(w, 3)[::3], lambda w: np.ma.masked_array(w, mask=False),
], ids=["narrow", "int32", "int64", "big-endian", "list", "tuple", "strided", "unmasked"])
def test_integer_inputs_in_range_give_the_int16_record(wave, convert):
    assert calfirst.pick(convert(wave)).record == calfirst.pick(wave).record


def test_unsigned_inputs_are_scaled_not_wrapped():
    assert calfirst.pick(np.full(600, 32767, np.uint16)).record == calfirst.pick(np.full(600, 32767, np.int16)).record
    for dtype in (np.uint16, ">u2", np.uint64):
        p = calfirst.pick(np.array([1, 2, 3, 32768, 5] * 120, dtype))
        assert p.scale == 32767 / 32768
        assert p.record == calfirst.pick(np.round(np.array([1, 2, 3, 32768, 5] * 120) * p.scale).astype(np.int16)).record


@pytest.mark.parametrize("samples, scale", [
    (np.array([0, 40000, 0] * 200, np.int32), 32767 / 40000),
    (np.array([0, 0, -32769] * 200, np.int64), 32767 / 32769),
    (np.zeros(512), 1.0),  # whole numbers in range pass as they are
    (np.array([0.0, 0.5, -2.0] * 200), 32767 / 2.0),
    (np.array([0.0, 0.25, -1.0] * 200, np.float32), 32767.0),
])
def test_samples_outside_int16_are_scaled_as_the_tool_scales_them(samples, scale):
    p = calfirst.pick(samples)
    assert p.scale == scale
    assert p.record == calfirst.pick(samples, scale=scale).record


@pytest.mark.parametrize("samples, error, message", [
    ([1, 2, 2**70], TypeError, r"dtype object"),
    (np.array([0.0, np.inf]), ValueError, r"sample 1 is not a finite number"),
    (np.zeros(512, bool), TypeError, r"booleans"),
    (np.zeros(512, complex), TypeError, r"complex128"),
    (np.array(["1", "2"]), TypeError, r"<U1"),
    ("12345", TypeError, r"must be numbers"),
    (None, ValueError, r"1-D"),
    (7, ValueError, r"1-D"),
    (np.zeros((2, 512), np.int16), ValueError, r"1-D"),
    (np.zeros(0, np.int16), ValueError, r"empty"),
    ([], ValueError, r"empty"),
    ([[1, 2], [3]], ValueError, r""),
    (np.ma.masked_array(np.zeros(5, np.int16), mask=[0, 1, 0, 0, 0]), ValueError, r"masked"),
])
def test_refused_samples(samples, error, message):
    with pytest.raises(error, match=message):
        calfirst.pick(samples)


def test_huge_lengths_are_refused_before_any_copy():
    huge = np.lib.stride_tricks.as_strided(np.zeros(1, np.int16), shape=(2**31,), strides=(0,))
    with pytest.raises(ValueError, match="more than the picker takes"):
        calfirst.pick(huge)


def test_scale_multiplies_rounds_half_away_from_zero_and_saturates(wave):
    volts = wave / 1000.0
    assert calfirst.pick(volts, scale=1000.0).record == calfirst.pick(wave).record
    halves = np.array([0.5, -0.5, 1.5, -2.5, 0.49999999999999994, 7.0] * 100)
    expected = np.array([1, -1, 2, -3, 0, 7] * 100, np.int16)
    assert calfirst.pick(halves, scale=1.0).record == calfirst.pick(expected).record
    with pytest.warns(RuntimeWarning, match="2 samples pushed past the int16 range"):
        p = calfirst.pick(np.array([0.0, 1.0, -1.0] * 200 + [40.0, -40.0]), scale=1000.0)
    assert p.scale == 1000.0


def test_scale_applies_to_integers_too(wave):
    assert calfirst.pick(wave.astype(np.int32) * 4, scale=0.25).record == calfirst.pick(wave).record


@pytest.mark.parametrize("keywords, error, message", [
    ({"scale": 0.0}, ValueError, "scale must be a finite number above 0"),
    ({"scale": -2.0}, ValueError, "scale"),
    ({"scale": float("nan")}, ValueError, "scale"),
    ({"scale": "2"}, TypeError, "scale must be a real number"),
    ({"dt": 0.0}, ValueError, "dt must be a finite number of seconds above 0"),
    ({"dt": float("inf")}, ValueError, "dt"),
    ({"dt": "0.01"}, TypeError, "dt must be a real number"),
    ({"delay": float("nan")}, ValueError, "delay must be a finite number"),
    ({"scale": 10**400}, ValueError, "scale is too large"),
])
def test_refused_keywords(wave, keywords, error, message):
    with pytest.raises(error, match=message):
        calfirst.pick(wave, **keywords)
    with pytest.raises(error, match=message):
        calfirst.pick(wave.astype(np.int32), **keywords)


def test_nan_with_scale_names_the_sample():
    with pytest.raises(ValueError, match=r"sample 2 is not a finite number"):
        calfirst.pick(np.array([0.0, 1.0, np.nan, 3.0]), scale=10.0)


def test_obspy_like_traces():
    class UTC(float):  # stands in for ObsPy's UTCDateTime: adds seconds
        def __add__(self, seconds):
            return UTC(float(self) + seconds)

    stats = types.SimpleNamespace(delta=0.004, starttime=UTC(1000.0))
    trace = types.SimpleNamespace(data=arrival().astype(np.int32), stats=stats)
    p = calfirst.pick(trace)
    assert p.dt == 0.004 and p.onset_time == p.onset * 0.004
    assert p.onset_at == 1000.0 + p.onset_time and isinstance(p.onset_at, UTC)
    assert calfirst.pick(trace, dt=0.001).dt == 0.004  # the trace's own wins
    bare = types.SimpleNamespace(data=arrival(), stats=types.SimpleNamespace())
    assert calfirst.pick(bare).dt is None and calfirst.pick(bare).onset_at is None
    assert calfirst.pick(bare, dt=0.01).dt == 0.01
    volts = types.SimpleNamespace(data=arrival() / 1e4, stats=stats)  # ObsPy's float traces
    assert calfirst.pick(volts).scale == 32767 / np.abs(arrival() / 1e4).max()


def test_help_shows_the_rules():
    assert "scale" in calfirst.pick.__doc__ and "without a copy" in calfirst.pick.__doc__
    assert "76-byte" in calfirst.Pick.__doc__


def test_version_is_the_projects():
    from importlib.metadata import version
    assert calfirst.__version__ == version("calfirst")


def test_no_warning_on_plain_input(wave):
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        calfirst.pick(wave, scale=1.0)
