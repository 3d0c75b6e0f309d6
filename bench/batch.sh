#!/usr/bin/env bash
# The command-line tool on a batch of 300 SEG-2 files of 48 traces x 2,048
# samples (bench/make_seg2_batch.py), against the analysis alone on the same
# files:
#   - calfirst_batch_parts (batch_parts.cpp) times each step of the tool on
#     each file on one thread: read, int16 fit, locator, the analysis alone
#     (trace by trace, the library's batch, the batch with the accounts the
#     picks use), the picks, the CSV rows;
#   - `calfirst -j 1 --format csv` on the batch given six times (86,400
#     traces), time per trace and its ratio to the analysis alone; the same
#     with --window auto against the plain run;
#   - the same on every core: the speed-up and its share of the cores,
#     beside what the machine gives to one single-threaded process per core;
#   - peak memory for the batch and for twelve times it, with and without a
#     profile picture, and for one SEG-Y file of 216 MB (25,600 traces,
#     make_segy_file.py), which must not grow with the file.
# Medians of several runs. BASELINE=path/to/calfirst times another build of
# the tool (the one before a change) beside this one, in the same run, its
# runs interleaved with this one's.
#
#   bash bench/batch.sh [--runs N]
#
# Builds calfirst and calfirst_batch_parts in build/bench-batch (BUILD_DIR to
# change); the inputs are written there once.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=5
[ "${1:-}" = --runs ] && runs=$2
bash scripts/install-deps.sh
dir=$(realpath -m "${BUILD_DIR:-build/bench-batch}")
cores=$(nproc)
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DCALFIRST_BUILD_TESTS=OFF -DCALFIRST_BUILD_BENCHMARKS=ON >/dev/null
# The machine may be shared: at most six compilers at once.
cmake --build "$dir" -j "$((cores < 6 ? cores : 6))" --target calfirst calfirst_batch_parts >/dev/null
batch=$dir/batch
[ -f "$batch/shot0299.sg2" ] || /usr/bin/python3 bench/make_seg2_batch.py "$batch" --files 300
segy=$dir/one-file.sgy
[ -f "$segy" ] || /usr/bin/python3 bench/make_segy_file.py "$segy"
baseline=${BASELINE:+$(realpath "$BASELINE")}

parts=$("$dir/bench/calfirst_batch_parts" --runs "$runs" "$batch")
/usr/bin/python3 - "$dir/tools/calfirst" "$batch" "$segy" "$runs" "$cores" "$parts" "$baseline" <<'EOF'
import os, statistics, subprocess, sys, time

calfirst, batch, segy, runs, cores, parts, baseline = sys.argv[1:8]
runs, cores = int(runs), int(cores)
traces = 300 * 48
six = [batch] * 6
builds = {"this build": calfirst}
if baseline:
    builds["baseline"] = baseline


def run(tool, args):
    """Wall seconds and peak resident MB of one run."""
    start = time.monotonic()
    child = subprocess.Popen([tool, "-q"] + args, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    if status != 0:
        sys.exit(f"{tool} {' '.join(args)} failed with status {status}")
    return time.monotonic() - start, usage.ru_maxrss / 1024


def medians(args, what):
    """The median of each build, the builds' runs interleaved."""
    values = {name: [] for name in builds}
    for _ in range(runs):
        for name, tool in builds.items():
            values[name].append(run(tool, args)[what])
    return {name: statistics.median(v) for name, v in values.items()}


def independent(tool, args):
    """Wall seconds of one single-threaded process per core, all at once."""
    start = time.monotonic()
    children = [subprocess.Popen([tool, "-q", "-j", "1"] + args, stdout=subprocess.DEVNULL) for _ in range(cores)]
    if any(child.wait() != 0 for child in children):
        sys.exit(f"{tool} failed")
    return time.monotonic() - start


print(f"batch: 300 files, {traces} traces of 2048 samples; medians of {runs} runs; {cores} cores; "
      f"load average {os.getloadavg()[0]:.1f} before")
print("the analysis alone and each step of the tool, on one thread (calfirst_batch_parts):")
print(parts)
step = {line.split()[1]: float(line.split()[0]) for line in parts.splitlines()[1:]}

rows = ["--format", "csv", "-o", "/dev/null"]
serial = medians(rows + ["-j", "1"] + six, 0)
aimed = medians(rows + ["--window", "auto", "-j", "1"] + six, 0)
parallel = medians(rows + ["-j", str(cores)] + six, 0)
ceiling = {name: statistics.median(independent(tool, rows + six) for _ in range(runs)) for name, tool in builds.items()}
for name in builds:
    per = serial[name] / (6 * traces) * 1e6
    print(f"{name}: six times the batch, -j 1: {serial[name]:.2f} s, {per:.2f} us per trace: "
          f"{per / step['accounts']:.2f} times the analysis with accounts, {per / step['batch']:.2f} times "
          f"TraceBatch alone, {per / step['call']:.2f} times ZUXCalFirst trace by trace")
    print(f"{name}: -j 1 --window auto: {aimed[name]:.2f} s, {aimed[name] / serial[name]:.2f} times the plain run")
    speedup = serial[name] / parallel[name]
    # What the machine itself gives: the same work per core in separate
    # processes, which share nothing but the processor's caches, memory and clock.
    machine = serial[name] * cores / ceiling[name]
    print(f"{name}: -j {cores}: {parallel[name]:.3f} s, speed-up {speedup:.1f} ({speedup / cores:.2f} x cores); "
          f"{cores} separate -j 1 processes give {machine:.1f} times one ({machine / cores:.2f} x cores); "
          f"-j {cores} reaches {speedup / machine:.0%} of that")
if baseline:
    print(f"this build against the baseline: -j 1 {serial['this build'] / serial['baseline']:.2f}, "
          f"--window auto {aimed['this build'] / aimed['baseline']:.2f}, -j {cores} "
          f"{parallel['this build'] / parallel['baseline']:.2f} of its time")
for label, extra in (("rows only", []), ("rows and --profile", ["--profile", batch + "/../profile.png"])):
    once = medians(rows + extra + ["-j", str(cores), batch], 1)
    twelve = medians(rows + extra + ["-j", str(cores)] + [batch] * 12, 1)
    for name in builds:
        print(f"{name}: peak memory, {label}: {once[name]:.0f} MB once, {twelve[name]:.0f} MB twelve times "
              f"({twelve[name] / once[name]:.2f} x)")
size = os.path.getsize(segy) / 2**20
for jobs in ("1", str(cores)):
    peak = medians(rows + ["-j", jobs, segy], 1)
    for name in builds:
        print(f"{name}: peak memory, one SEG-Y file of {size:.0f} MiB, -j {jobs}: {peak[name]:.0f} MB")
EOF
