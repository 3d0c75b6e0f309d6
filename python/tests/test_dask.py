"""calfirst.dask.pick_files on a two-worker LocalCluster on loopback."""

import pathlib
import shutil
import subprocess
import sys

import numpy as np
import pandas as pd
import pytest

import calfirst
import calfirst.dask
from conftest import arrival

distributed = pytest.importorskip("distributed")
SAMPLES = pathlib.Path(__file__).resolve().parents[2] / "samples"


@pytest.fixture(scope="module")
def archive(tmp_path_factory):
    """300 files: generated text traces, the bundled samples, some that cannot be read."""
    folder = tmp_path_factory.mktemp("archive")
    samples = sorted(p for p in SAMPLES.iterdir() if p.is_file())
    paths = []
    for i in range(300):
        path = folder / f"shot{i:03d}"
        if i % 50 == 7:
            path.write_text("1 2 3\n4 5\n")
        elif i % 10 == 3:
            source = samples[i % len(samples)]
            path = path.with_suffix(source.suffix)
            shutil.copy(source, path)
        else:
            columns = [arrival(length=600 + i, onset=100 + i % 200, period=15 + i % 30, noise=i * 10, seed=i + c)
                       for c in range(1 + i % 3)]
            np.savetxt(path.with_suffix(".txt"), np.stack(columns, axis=1), fmt="%d")
            path = path.with_suffix(".txt")
        paths.append(str(path))
    return paths


def test_rows_equal_pick_files_in_input_order(archive):
    expected = calfirst.pick_files(archive)
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, host="127.0.0.1",
                                  dashboard_address=None) as cluster, \
            distributed.Client(cluster, set_as_default=False) as client:
        rows = calfirst.dask.pick_files(archive, client=client, jobs_per_worker=2)
        assert len(client.nthreads()) == 2
    pd.testing.assert_frame_equal(rows, expected)
    assert expected["error"].notna().sum() == 6 and len(expected) > 500


def test_without_a_client_a_local_cluster_runs_the_call(archive):
    rows = calfirst.dask.pick_files(archive[:40], workers=2, dt=0.001)
    pd.testing.assert_frame_equal(rows, calfirst.pick_files(archive[:40], dt=0.001))
    assert calfirst.dask.pick_files([], workers=1).columns.tolist() == rows.columns.tolist()


# A plain script that calls it without the guard is told so at once, before
# any worker starts; with the guard, it runs.
@pytest.mark.parametrize("guarded", [False, True])
def test_a_script_needs_the_main_guard(tmp_path, guarded):
    call = f"rows = calfirst.dask.pick_files([{str(SAMPLES / 'borehole_traces.csv')!r}], workers=1)\nprint(len(rows))\n"
    body = "if __name__ == '__main__':\n" + "".join("    " + line + "\n" for line in call.splitlines()) if guarded \
        else call
    script = tmp_path / "pick.py"
    script.write_text("import calfirst.dask\n" + body)
    run = subprocess.run([sys.executable, str(script)], capture_output=True, text=True, timeout=120)
    if guarded:
        assert run.returncode == 0 and run.stdout.strip() == "3", run.stderr
    else:
        assert run.returncode == 1
        assert 'outside if __name__ == "__main__":' in run.stderr and "line 2 of" in run.stderr
