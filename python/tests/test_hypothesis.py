"""Whatever a caller passes, pick and pick_many answer with a result or a
TypeError or ValueError: arbitrary arrays, dtypes, shapes, strides, NaN,
keywords and lengths past what the library takes."""

import types
import warnings

import hypothesis.extra.numpy as hnp
import numpy as np
import pytest
from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st

import calfirst

SETTINGS = settings(max_examples=300, deadline=None, suppress_health_check=[HealthCheck.too_slow])

any_dtype = st.one_of(
    hnp.scalar_dtypes(),
    hnp.integer_dtypes(endianness="?"), hnp.unsigned_integer_dtypes(endianness="?"),
    hnp.floating_dtypes(endianness="?"), hnp.byte_string_dtypes(), hnp.unicode_string_dtypes(),
    st.just(np.dtype(object)))


@st.composite
def arrays(draw):
    dtype = draw(any_dtype)
    shape = draw(hnp.array_shapes(min_dims=0, max_dims=3, min_side=0, max_side=1600)
                 .filter(lambda s: int(np.prod(s)) <= 5000))
    elements = None
    if dtype == object:
        elements = st.one_of(st.none(), st.integers(), st.floats(), st.text(max_size=3))
    array = draw(hnp.arrays(dtype, shape, elements=elements))
    if array.ndim and draw(st.booleans()):  # other strides: a step, a reversal, a transpose
        array = array[..., draw(st.integers(0, 3))::draw(st.sampled_from([1, 2, 3, -1]))]
        if array.ndim > 1 and draw(st.booleans()):
            array = array.T
    return array


keywords = st.fixed_dictionaries({}, optional={
    "scale": st.one_of(st.none(), st.floats(), st.integers(), st.text(max_size=2)),
    "dt": st.one_of(st.none(), st.floats(), st.integers()),
    "delay": st.one_of(st.none(), st.floats(), st.integers()),
})


def check_pick(p, length):
    assert len(p.record) == 76 and p.accepted == bool(p.slots)
    for s in p.slots:
        assert 0 <= s.onset < length and 0 <= s.peak < length


@SETTINGS
@given(arrays(), keywords)
def test_pick_answers_or_refuses(array, kw):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", RuntimeWarning)
        try:
            p = calfirst.pick(array, **kw)
        except (TypeError, ValueError):
            return
    check_pick(p, array.shape[-1])


@SETTINGS
@given(arrays())
def test_integers_in_range_give_the_int16_record(array):
    if array.dtype.kind not in "iu" or array.ndim != 1 or array.size == 0:
        return
    p = calfirst.pick(array)
    if array.min() < -32768 or array.max() > 32767:
        # Scaled as the tool scales: the largest magnitude becomes 32767.
        assert p.scale == 32767 / np.abs(array.astype(np.float64)).max()
    else:
        assert p.record == calfirst.pick(array.astype(np.int16)).record and p.scale == 1.0


@SETTINGS
@given(st.lists(st.one_of(arrays(), st.integers(), st.none(), st.text(max_size=3)), max_size=6),
       st.one_of(st.none(), st.integers(-2, 20)), keywords)
def test_pick_many_answers_or_refuses(traces, threads, kw):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", RuntimeWarning)
        try:
            frame = calfirst.pick_many(traces, threads=threads, **kw)
        except (TypeError, ValueError):
            return
    assert len(frame) == len(traces)


@SETTINGS
@given(arrays(), st.one_of(st.none(), st.integers(-2, 20)), keywords)
def test_pick_many_on_arrays_answers_or_refuses(array, threads, kw):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", RuntimeWarning)
        try:
            frame = calfirst.pick_many(array, threads=threads, **kw)
        except (TypeError, ValueError):
            return
    assert len(frame) == array.shape[0]


@SETTINGS
@given(arrays(), st.one_of(st.none(), st.floats(), st.text(max_size=2), st.integers(-1, 1)),
       st.one_of(st.none(), st.integers(), st.floats()))
def test_obspy_like_traces_answer_or_refuse(array, delta, starttime):
    trace = types.SimpleNamespace(data=array, stats=types.SimpleNamespace(delta=delta, starttime=starttime))
    try:
        p = calfirst.pick(trace)
    except (TypeError, ValueError):
        return
    check_pick(p, array.shape[-1])
    p.onset_at  # starttime + seconds, or None


@pytest.mark.parametrize("length", [2**31, 2**32 + 5, 2**40])
@pytest.mark.parametrize("dtype", [np.int16, np.int64, np.float32])
def test_lengths_past_the_library_are_refused(length, dtype):
    huge = np.lib.stride_tricks.as_strided(np.zeros(1, dtype), shape=(length,), strides=(0,))
    with pytest.raises(ValueError, match="more than the picker takes"):
        calfirst.pick(huge, scale=None if dtype != np.float32 else 1.0)
    matrix = np.lib.stride_tricks.as_strided(np.zeros(1, dtype), shape=(2, length), strides=(0, 0))
    with pytest.raises(ValueError, match="more than the picker takes"):
        calfirst.pick_many(matrix)


@settings(max_examples=150, deadline=None, suppress_health_check=[HealthCheck.too_slow])
@given(arrays(), keywords)
def test_explain_answers_or_refuses(array, kw):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", RuntimeWarning)
        try:
            e = calfirst.explain(array, **kw)
        except (TypeError, ValueError):
            return
        again = calfirst.pick(array, **kw)
    check_pick(e.pick, array.shape[-1])
    assert e.pick.record == again.record


# Starts of the formats the readers know, so that the bytes after them reach
# each reader's own checks.
MAGICS = [b"", b"\x55\x3a", b"\x3a\x55", b"RIFF", b"fLaC", b"FORM", b"000001D ", b"1 2 3\n", b"# t;a\n"]


@settings(max_examples=300, deadline=None, suppress_health_check=[HealthCheck.too_slow,
                                                                   HealthCheck.function_scoped_fixture])
@given(st.sampled_from(MAGICS), st.binary(max_size=3000), st.booleans())
def test_any_file_gives_traces_or_a_read_error(tmp_path, magic, body, raw):
    path = tmp_path / "input"
    path.write_bytes(magic + body)
    try:
        traces = calfirst.read(path, raw=raw)
    except calfirst.ReadError as error:
        assert str(error).startswith(str(path) + ": ")
        return
    for t in traces:
        assert t.samples.dtype == np.float64
