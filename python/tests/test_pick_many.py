"""pick_many: the same records as pick, in the tool's CSV columns, on threads."""

import threading
import time
import types

import numpy as np
import pandas as pd
import pytest

import calfirst
from conftest import arrival

# The tool's CSV columns, as its schema gives them (test_files holds them to the tool's own CSV).
CSV_COLUMNS = [name for name, _, reviewed_only in calfirst._pick.COLUMNS if not reviewed_only]
# What the record gives; the other columns are the analysis account's and the picking layer's.
ACCOUNT_COLUMNS = ({"period_source", "warnings", "window_first", "window_last", "window_source"}
                   | {f"{name}_{n}" for n in range(3)
                      for name in ("snr_db", "grade", "uncertainty", "uncertainty_s", "verdict", "reason")})
RECORD_COLUMNS = [c for c in CSV_COLUMNS if c not in ACCOUNT_COLUMNS]


def mixed_traces(count=40):
    """Arrivals of several lengths and periods, noise and flat traces among them."""
    rng = np.random.default_rng(5)
    traces = []
    for i in range(count):
        if i % 7 == 3:
            traces.append(np.zeros(300 + i, np.int16))
        else:
            traces.append(arrival(length=int(rng.choice([256, 512, 1000, 1536, 3000])),
                                  onset=int(rng.integers(50, 200)), period=float(rng.uniform(12, 40)),
                                  noise=float(rng.choice([0, 200, 3000])), seed=i))
    return traces


def expected_row(p, index):
    row = {"trace": index, "samples": p.sample_count, "accepted": p.accepted, "period": p.period,
           "scale": p.scale, "dt": p.dt}
    for s in p.slots:
        row.update({f"onset_index_{s.slot}": s.onset, f"peak_index_{s.slot}": s.peak,
                    f"peak_level_{s.slot}": s.level, f"feature_width_{s.slot}": s.width,
                    f"onset_time_{s.slot}": s.onset_time, f"frequency_{s.slot}": s.frequency})
    return row


def assert_rows_match_pick(frame, picks):
    assert list(frame.columns) == CSV_COLUMNS and len(frame) == len(picks)
    for index, p in enumerate(picks):
        row = frame.iloc[index]
        expected = expected_row(p, index)
        for column in RECORD_COLUMNS[1:-1]:
            value = row[column]
            if column in expected and expected[column] is not None:
                assert value == expected[column], (index, column)
            else:
                assert pd.isna(value), (index, column)
        assert row["file"] is None and row["error"] is None


def test_list_of_traces_gives_the_records_of_pick():
    traces = mixed_traces()
    picks = [calfirst.pick(t, dt=0.001) for t in traces]
    frame = calfirst.pick_many(traces, threads=3, dt=0.001)
    assert_rows_match_pick(frame, picks)
    assert frame["accepted"].sum() >= 20 and (~frame["accepted"]).sum() >= 5


def test_account_columns_are_the_accounts():
    traces = mixed_traces()
    frame = calfirst.pick_many(traces, threads=3)
    for index, t in enumerate(traces):
        e, row = calfirst.explain(t), frame.iloc[index]
        assert row["period_source"] == (e.period_source if e.pick.accepted else None), index
        for p in range(3):
            c = e.candidates[p] if p < len(e.candidates) else None
            assert row[f"verdict_{p}"] == (c.verdict if c else None), (index, p)
            assert row[f"reason_{p}"] == (c.reason if c else None), (index, p)
            reported = c is not None and c.accepted and c.quality.has_snr
            assert (row[f"snr_db_{p}"] == c.quality.snr_db) if reported else pd.isna(row[f"snr_db_{p}"]), (index, p)


def test_matrix_rows_and_thread_counts_agree():
    matrix = np.stack([arrival(length=1024, onset=100 + 7 * i, period=20.0 + i % 30, noise=300, seed=i)
                       for i in range(200)])
    picks = [calfirst.pick(row) for row in matrix]
    one = calfirst.pick_many(matrix, threads=1)
    assert_rows_match_pick(one, picks)
    for threads in (2, 7, None):
        pd.testing.assert_frame_equal(calfirst.pick_many(matrix, threads=threads), one)
    pd.testing.assert_frame_equal(calfirst.pick_many(list(matrix)), one)
    pd.testing.assert_frame_equal(calfirst.pick_many(matrix.astype(np.int32)), one)
    pd.testing.assert_frame_equal(calfirst.pick_many(np.asfortranarray(matrix)), one)


def test_column_types():
    frame = calfirst.pick_many([arrival(), np.zeros(512, np.int16)], dt=0.01)
    assert frame["period"].dtype == "Int32" and frame["onset_index_0"].dtype == "Int32"
    assert frame["peak_level_0"].dtype == np.float32 and frame["feature_width_0"].dtype == np.float32
    assert frame["onset_time_0"].dtype == np.float64 and frame["accepted"].dtype == "boolean"
    assert frame["dt"].tolist() == [0.01, 0.01] and frame["scale"].tolist() == [1.0, 1.0]


def test_traces_bring_their_own_interval_and_scale():
    obspy_like = types.SimpleNamespace(data=arrival(), stats=types.SimpleNamespace(delta=0.5))
    frame = calfirst.pick_many([arrival(), obspy_like, arrival() / 2.0], dt=0.25, scale=2.0)
    assert frame["dt"].tolist() == [0.25, 0.5, 0.25]
    assert frame["scale"].tolist() == [2.0, 2.0, 2.0]
    assert frame["onset_index_0"][2] == calfirst.pick(arrival()).onset


def test_empty_inputs_give_empty_frames():
    for empty in ([], (), np.zeros((0, 512), np.int16), iter([])):
        frame = calfirst.pick_many(empty)
        assert list(frame.columns) == CSV_COLUMNS and len(frame) == 0


@pytest.mark.parametrize("traces, keywords, error, message", [
    (np.zeros((3, 0), np.int16), {}, ValueError, r"empty"),
    (np.zeros((2, 2, 2), np.int16), {}, ValueError, r"2-D"),
    (arrival(), {}, ValueError, r"2-D"),
    (types.SimpleNamespace(data=arrival(), stats=None), {}, TypeError, r"use pick\(\)"),
    ("abc", {}, TypeError, r"iterable"),
    (5, {}, TypeError, r"iterable"),
    ([arrival()], {"threads": 0}, ValueError, r"threads must be at least 1"),
    ([arrival()], {"threads": 1.5}, TypeError, r"threads must be an int"),
    ([arrival()], {"dt": -1.0}, ValueError, r"dt"),
    ([arrival()], {"window": "5:2"}, ValueError, r"window 5:2"),
    ([arrival()], {"min_snr": 1e6}, ValueError, r"min_snr"),
])
def test_refusals(traces, keywords, error, message):
    with pytest.raises(error, match=message):
        calfirst.pick_many(traces, **keywords)


def test_a_trace_that_cannot_be_picked_is_an_error_row_and_the_others_are_picked():
    good = arrival()
    frame = calfirst.pick_many([good, [], "abc", np.array([0.0, np.nan] * 300), good.astype(np.float64) / 7.0, good])
    assert frame["error"].tolist()[:4] == [None, "samples is empty: the picker needs at least one sample",
                                           "samples must be numbers, got str", "sample 1 is not a finite number"]
    assert frame["trace"].tolist() == list(range(6))
    assert frame["accepted"].tolist() == [True, False, False, False, True, True]
    assert frame["onset_index_0"][0] == frame["onset_index_0"][5] == calfirst.pick(good).onset
    # Floats are scaled as the tool scales them, and the row says by what.
    assert frame["accepted"][4] and frame["scale"][4] == 32767 / np.abs(good / 7.0).max()


def test_the_interpreter_runs_on_while_traces_are_picked():
    matrix = np.tile(arrival(), (20000, 1))
    done = threading.Event()
    worker = threading.Thread(target=lambda: (calfirst.pick_many(matrix, threads=1), done.set()))
    started = time.perf_counter()
    worker.start()
    last, longest = started, 0.0
    while not done.is_set():
        now = time.perf_counter()
        longest, last = max(longest, now - last), now
    worker.join()
    # Held for the whole batch, the lock would stall this loop that long.
    assert longest < 0.5 * (time.perf_counter() - started)
