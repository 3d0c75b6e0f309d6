"""read and pick_files: the tool's readers and rows, against calfirst --format csv."""

import csv
import datetime
import io
import math
import os
import pathlib
import subprocess
import types

import numpy as np
import pandas as pd
import pytest

import calfirst

ROOT = pathlib.Path(__file__).resolve().parents[2]
SAMPLES = ROOT / "samples"
SAMPLE_FILES = sorted(p for p in SAMPLES.iterdir() if p.is_file() and not p.name.startswith("."))


def tool_csv(arguments):
    program = os.environ.get("CALFIRST_EXE")
    if not program or not os.path.isfile(program):
        pytest.skip("CALFIRST_EXE does not name the calfirst tool (it is not built without plots and review)")
    run = subprocess.run([program, "--format", "csv", "-q", *arguments], capture_output=True, cwd=ROOT)
    return list(csv.DictReader(io.StringIO(run.stdout.decode(), newline="")))


def assert_same_rows(frame, rows):
    """Field for field: an empty cell is a missing value, a number the same number."""
    assert list(frame.columns) == list(rows[0].keys()) and len(frame) == len(rows)
    for index, row in enumerate(rows):
        for column, text in row.items():
            value = frame[column].iloc[index]
            where = (index, column, text, value)
            if text == "":
                assert value is None or pd.isna(value), where
            elif frame[column].dtype == np.float32:
                assert np.float32(text) == value, where
            elif frame[column].dtype == np.float64:
                assert float(text) == value, where
            elif str(frame[column].dtype) == "boolean":
                assert (text == "true") == value, where
            elif str(frame[column].dtype).startswith("Int"):
                assert int(text) == value, where
            else:
                assert text == value, where


@pytest.mark.parametrize("options, keywords", [
    ([], {}),
    (["-j", "1"], {"jobs": 1}),
    (["--dt", "0.001", "--scale", "2000"], {"dt": 0.001, "scale": 2000.0}),
    (["--window", "5ms:15ms", "--min-snr", "30"], {"window": "5ms:15ms", "min_snr": 30}),
    (["--window", "auto"], {"window": "auto"}),
])
def test_pick_files_gives_the_rows_of_the_tool(options, keywords):
    arguments = [str(p.relative_to(ROOT)) for p in SAMPLE_FILES]
    rows = tool_csv(options + arguments)
    cwd = os.getcwd()
    os.chdir(ROOT)
    try:
        frame = calfirst.pick_files(arguments, **keywords)
    finally:
        os.chdir(cwd)
    assert len(rows) > 20 and list(frame.columns) == list(rows[0])
    assert_same_rows(frame, rows)


@pytest.fixture
def awkward(tmp_path):
    """A missing file, a malformed one, a SEG-2 file cut in half, text with an uneven time column."""
    bad = tmp_path / "bad.txt"
    bad.write_text("1 2 3\n4 5\n")
    cut = tmp_path / "cut.sg2"
    data = (SAMPLES / "crosshole_log.sg2").read_bytes()
    cut.write_bytes(data[:len(data) // 2])
    uneven = tmp_path / "uneven.txt"
    uneven.write_text("t a b\n" + "".join(f"{i * 0.001 + (0.0005 if i % 7 == 0 else 0)} {(i % 20) * 100} "
                                          f"{((i + 5) % 30) * 90}\n" for i in range(600)))
    return {"missing": tmp_path / "missing.sg2", "bad": bad, "cut": cut, "uneven": uneven}


def test_failed_files_and_traces_are_error_rows(awkward):
    paths = [awkward["missing"], awkward["bad"], awkward["cut"], awkward["uneven"], SAMPLES / "hydrophone.wav"]
    rows = tool_csv([str(p) for p in paths])
    frame = calfirst.pick_files(paths)
    assert_same_rows(frame, rows)
    assert frame["error"][1] == "text, line 2: 2 columns, expected 3"
    # Error rows keep a trace number and say they were not accepted, so that
    # pandas reads the tool's CSV with these columns as integers and booleans.
    assert frame["trace"][:2].tolist() == [0, 0] and not frame["accepted"][:2].any()
    assert not frame["trace"].isna().any() and not frame["accepted"].isna().any()
    cut = frame[frame["file"] == str(awkward["cut"])]
    assert cut["error"].notna().sum() == 9 and not cut["accepted"][cut["error"].notna()].any()
    program = os.environ.get("CALFIRST_EXE")
    if program and os.path.isfile(program):
        text = subprocess.run([program, "--format", "csv", "-q", *map(str, paths)], capture_output=True).stdout
        plain = pd.read_csv(io.BytesIO(text))
        assert plain["trace"].dtype == np.int64 and plain["accepted"].dtype == bool
    assert frame[frame["file"] == str(awkward["uneven"])]["warnings"].str.startswith("uneven-time: ").all()


@pytest.mark.parametrize("options, keywords", [
    (["--time-column", "1"], {"time_column": 1}),
    (["--columns", "3"], {"columns": [3]}),
    (["--time-column", "1", "--columns", "2,3"], {"time_column": 1, "columns": (2, 3)}),
    (["--time-column", "2"], {"time_column": 2}),  # not increasing: an error row
])
def test_text_columns_as_the_tool_takes_them(awkward, options, keywords):
    path = awkward["uneven"]
    frame = calfirst.pick_files(path, **keywords)
    assert_same_rows(frame, tool_csv(options + [str(path)]))
    if frame["error"].isna().all():
        assert len(calfirst.read(path, **keywords)) == len(frame)
    else:
        with pytest.raises(calfirst.ReadError, match="does not increase"):
            calfirst.read(path, **keywords)


def test_cut_off_traces_and_warnings_in_read(awkward):
    traces = calfirst.read(awkward["cut"])
    assert len(traces) == 16 and [t.error is None for t in traces] == [True] * 7 + [False] * 9
    assert traces[-1].samples.size == 0 and "past the end of the file" in traces[-1].error
    with pytest.raises(ValueError, match="could not be read: SEG-2, byte 92"):
        calfirst.pick(traces[-1])
    (uneven,) = calfirst.read(awkward["uneven"], columns=[2])
    assert uneven.warnings[0].code == "uneven-time" and uneven.dt == pytest.approx(0.001, rel=0.01)


def test_a_directory_stands_for_its_files():
    frame = calfirst.pick_files(SAMPLES)
    assert frame["file"].unique().tolist() == [str(p) for p in SAMPLE_FILES]
    pd.testing.assert_frame_equal(calfirst.pick_files(SAMPLE_FILES), frame)
    pd.testing.assert_frame_equal(calfirst.pick_files([str(SAMPLES).encode()]), frame)


def test_read_and_pick_agree_with_pick_files():
    frame = calfirst.pick_files(SAMPLE_FILES)
    picks = [calfirst.pick(t) for path in SAMPLE_FILES for t in calfirst.read(path)]
    assert len(picks) == len(frame)
    for row, p in zip(frame.itertuples(), picks):
        assert (row.samples, bool(row.accepted), row.scale) == (p.sample_count, p.accepted, p.scale)
        assert (pd.isna(row.dt) and p.dt is None) or row.dt == p.dt
        if p.accepted:
            assert (row.period, row.onset_index_0, row.peak_level_0) == (p.period, p.onset, p.level)
            assert row.onset_time_0 == p.onset_time or (p.onset_time is None and math.isnan(row.onset_time_0))


def test_read_hands_over_what_the_file_stores():
    traces = calfirst.read(SAMPLES / "crosshole_log.sg2")
    assert len(traces) == 16 and all(len(t) == 2048 for t in traces)
    t = traces[0]
    assert t.samples.dtype == np.float64 and t.dt == 1e-05 and t.delay == 0.0005
    samples, scale = t.int16()  # stored as int16: passed unchanged, whatever scale says
    assert np.array_equal(samples, t.samples) and scale == 1 / t.units_per_sample
    assert calfirst.pick(t).scale == scale and calfirst.pick(t, scale=3.0).scale == scale
    floats = calfirst.read(SAMPLES / "sonic_float_be.sg2")[0]
    samples, scale = floats.int16()
    assert np.abs(samples).max() == 32767 and scale == 32767 / np.abs(floats.samples).max() / floats.units_per_sample
    assert calfirst.pick(floats, scale=3.0).scale == 3.0


def test_headers_say_what_each_file_says():
    trace = calfirst.read(SAMPLES / "crosshole_log.sg2")[3]
    seg2 = trace.headers
    assert float(seg2["SAMPLE_INTERVAL"]) == 1e-05 and float(seg2["DELAY"]) == 0.0005
    x, y, z = (float(v) for v in seg2["RECEIVER_LOCATION"].split())
    assert trace.geometry == {"source_x": None, "source_y": None, "source_z": None, "receiver_x": x,
                              "receiver_y": y, "receiver_z": z, "offset": None}
    wav = calfirst.read(SAMPLES / "hydrophone.wav")[1].headers
    assert (wav["channel"], wav["channels"], wav["format"]) == ("1", "2", "WAV (Microsoft)")
    text = calfirst.read(SAMPLES / "borehole_traces.csv")[2].headers
    assert text["column"] == str(int(text["column"])) and "name" in text


def test_text_that_is_not_utf8_reads_as_the_tool_gives_it(tmp_path):
    """Headers and messages quoting a file's bytes get replacement characters; file names keep their bytes."""
    seg2 = tmp_path / "note.sg2"
    data = (SAMPLES / "crosshole_log.sg2").read_bytes()
    seg2.write_bytes(data.replace(b"synthetic cross-hole", b"synth\xe9tic cross-hole"))
    assert calfirst.read(seg2)[0].headers["NOTE"].startswith("synth\ufffdtic cross-hole")
    latin = tmp_path / "latin.txt"
    latin.write_bytes(b"caf\xe9 a\n1 2\n3 4\n")
    assert calfirst.read(latin)[0].headers["name"] == "caf\ufffd"
    bad = pathlib.Path(os.fsdecode(bytes(tmp_path) + b"/bad\xe9.txt"))
    bad.write_bytes(b"a,b\n1,2\n3,\xe9\n")
    message = "text, line 3: column 2: '\ufffd' is not a number"
    with pytest.raises(calfirst.ReadError, match=message):
        calfirst.read(bad)
    frame = calfirst.pick_files([bad, latin])
    assert frame["file"].tolist() == [str(bad), str(latin), str(latin)] and frame["error"][0] == message
    frame.drop(columns="file").to_csv(tmp_path / "rows.csv")  # no surrogates left to refuse


def test_starts_and_onsets_on_the_clock():
    """Trace.starttime is the file's time zero in UTC; the onset on the clock is the same in Pick.onset_at,
    pick_files and pick_many, whether the start is a datetime, naive or aware, ISO text or ObsPy's UTCDateTime."""
    utc = datetime.timezone.utc
    log = calfirst.read(SAMPLES / "crosshole_log.sg2")[0]  # ACQUISITION_DATE 14/MAR/2024, ACQUISITION_TIME 10:31:07
    assert log.starttime == datetime.datetime(2024, 3, 14, 10, 31, 7, tzinfo=utc)
    (mseed, *_) = calfirst.read(ROOT / "tests" / "fixtures" / "fullseed.mseed")
    assert mseed.starttime == datetime.datetime.fromisoformat(mseed.headers["start_time"]).replace(tzinfo=utc)
    assert calfirst.read(SAMPLES / "borehole_traces.csv")[0].starttime is None
    pick = calfirst.pick(log)
    assert pick.onset_at == log.starttime + datetime.timedelta(seconds=pick.onset_time)
    onset_utc = pick.onset_at.strftime("%Y-%m-%dT%H:%M:%S.%fZ")
    assert calfirst.pick_files(SAMPLES / "crosshole_log.sg2")["onset_utc"][0] == onset_utc

    class UTCDateTime:  # stands in for ObsPy's: nanoseconds since 1970, and adds seconds itself
        def __init__(self, ns):
            self.ns = ns

        def __add__(self, seconds):
            return UTCDateTime(self.ns + round(seconds * 1e9))

    samples = log.int16()[0]
    for start in (log.starttime, log.starttime.replace(tzinfo=None), "2024-03-14T10:31:07Z",
                  UTCDateTime(1710412267 * 10**9)):
        trace = types.SimpleNamespace(data=samples, stats=types.SimpleNamespace(delta=log.dt, starttime=start))
        at = calfirst.pick(trace, delay=log.delay).onset_at
        if isinstance(start, UTCDateTime):
            assert at.ns == 1710412267 * 10**9 + round(pick.onset_time * 1e9)
        else:
            assert at.replace(tzinfo=utc) == pick.onset_at and (at.tzinfo is None) == (start == log.starttime.replace(tzinfo=None))
        assert calfirst.pick_many([trace], delay=log.delay)["onset_utc"][0] == onset_utc
    assert calfirst.pick_many([samples], dt=log.dt)["onset_utc"].isna().all()


def test_raw_files_are_cut_into_traces(tmp_path):
    path = tmp_path / "shot.raw"
    samples = np.arange(-500, 500, dtype="<i2")
    path.write_bytes(samples.tobytes())
    traces = calfirst.read(path, raw=True, samples_per_trace=300)
    assert [len(t) for t in traces] == [300, 300, 300, 100]
    assert np.array_equal(np.concatenate([t.samples for t in traces]), samples)
    assert len(calfirst.pick_files(path, raw=True, samples_per_trace=300)) == 4


def test_read_errors_name_the_file_and_place(tmp_path):
    bad = tmp_path / "bad.txt"
    bad.write_text("1 2 3\n4 5\n")
    with pytest.raises(calfirst.ReadError, match=r"bad\.txt: text, line 2: 2 columns, expected 3"):
        calfirst.read(bad)
    with pytest.raises(FileNotFoundError):
        calfirst.read(tmp_path / "missing")
    with pytest.raises(IsADirectoryError):
        calfirst.read(tmp_path)
    for count in (0, 2**31, 1.5):
        with pytest.raises(ValueError, match="samples_per_trace"):
            calfirst.read(bad, raw=True, samples_per_trace=count)
    with pytest.raises(TypeError, match="path"):
        calfirst.read(3.5)
    with pytest.raises(TypeError, match="iterable of paths"):
        calfirst.pick_files(7)
    with pytest.raises(ValueError, match="counts columns from 1"):
        calfirst.read(bad, columns=[0])
    with pytest.raises(TypeError, match="iterable of column numbers"):
        calfirst.pick_files(bad, columns="2")
    with pytest.raises(ValueError, match="window 5ms-9ms: "):
        calfirst.pick_files(bad, window="5ms-9ms")
    with pytest.raises(ValueError, match="min_snr must be a number of decibels"):
        calfirst.pick_files(bad, min_snr=5000)


def test_pick_files_and_pick_many_share_column_types():
    files = calfirst.pick_files(SAMPLES / "crosshole_log.sg2")
    arrays = calfirst.pick_many([t.int16()[0] for t in calfirst.read(SAMPLES / "crosshole_log.sg2")])
    assert files.dtypes.to_dict() == arrays.dtypes.to_dict()


def test_pick_many_of_read_traces_gives_the_rows_of_pick_files():
    for path in SAMPLE_FILES:
        files = calfirst.pick_files(path)
        arrays = calfirst.pick_many(calfirst.read(path))
        for column in files.columns.drop(["file", "warnings"]):
            pd.testing.assert_series_equal(arrays[column], files[column], check_dtype=False, obj=f"{path.name} {column}")


@pytest.mark.parametrize("name", ["crosshole_log.sg2", "borehole_traces.csv", "hydrophone.wav"])
def test_pick_many_of_read_traces_gives_the_tools_rows(name):
    path = SAMPLES / name
    tool = calfirst.pick_files(path, jobs=2).drop(columns="file")
    ours = calfirst.pick_many(calfirst.read(path), threads=2).drop(columns="file")
    pd.testing.assert_frame_equal(ours, tool, check_dtype=False)


def test_progress_counts_the_traces(capsys):
    frame = calfirst.pick_files(SAMPLES, progress=True)
    shown = capsys.readouterr().err
    assert shown.replace("\r", "\n").strip().splitlines()[-1].startswith(f"calfirst: {len(frame)} traces [")
    pd.testing.assert_frame_equal(frame, calfirst.pick_files(SAMPLES))
