#!/usr/bin/env bash
# The command-line tool on a batch of 300 SEG-2 files of 48 traces x 2,048
# samples (bench/make_seg2_batch.py): traces per second on one thread and on
# every core, and the speed-up, for the batch given six times (86,400
# traces, long enough that starting the threads is not what is timed),
# beside what the machine gives to one single-threaded process per core; the
# same on one thread with --window auto, against the plain run; peak
# memory for the batch and for twelve times it (the folder given twelve
# times), with and without a profile picture. Medians of several runs.
#
#   bash bench/batch.sh [--runs N]
#
# Builds calfirst in build/bench-batch (BUILD_DIR to change); the batch is
# written there once.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=5
[ "${1:-}" = --runs ] && runs=$2
bash scripts/install-deps.sh
dir=$(realpath -m "${BUILD_DIR:-build/bench-batch}")
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DCALFIRST_BUILD_TESTS=OFF >/dev/null
cmake --build "$dir" -j "$(nproc)" --target calfirst >/dev/null
batch=$dir/batch
[ -f "$batch/shot0299.sg2" ] || /usr/bin/python3 bench/make_seg2_batch.py "$batch" --files 300

/usr/bin/python3 - "$dir/tools/calfirst" "$batch" "$runs" "$(nproc)" <<'EOF'
import os, statistics, subprocess, sys, time

calfirst, batch, runs, cores = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
traces = 300 * 48
six = [batch] * 6


def run(args):
    """Wall seconds and peak resident MB of one run."""
    start = time.monotonic()
    child = subprocess.Popen([calfirst, "-q"] + args, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    if status != 0:
        sys.exit(f"calfirst {' '.join(args)} failed with status {status}")
    return time.monotonic() - start, usage.ru_maxrss / 1024


def median(args, what):
    return statistics.median(run(args)[what] for _ in range(runs))


def independent(args):
    """Wall seconds of one single-threaded process per core, all at once."""
    start = time.monotonic()
    children = [subprocess.Popen([calfirst, "-q", "-j", "1"] + args, stdout=subprocess.DEVNULL)
                for _ in range(cores)]
    if any(child.wait() != 0 for child in children):
        sys.exit("calfirst failed")
    return time.monotonic() - start


rows = ["--format", "csv", "-o", "/dev/null"]
serial = median(rows + ["-j", "1"] + six, 0)
aimed = median(rows + ["--window", "auto", "-j", "1"] + six, 0)
parallel = median(rows + ["-j", str(cores)] + six, 0)
# What the machine itself gives: the same work per core in separate
# processes, which share nothing but the processor's caches, memory and clock.
ceiling = serial * cores / statistics.median(independent(rows + six) for _ in range(runs))
print(f"batch: 300 files, {traces} traces of 2048 samples; medians of {runs} runs; {cores} cores; "
      f"load average {os.getloadavg()[0]:.1f} before")
print(f"six times the batch, -j 1:  {serial:.2f} s, {6 * traces / serial:,.0f} traces/s")
print(f"six times the batch, -j 1, --window auto: {aimed:.2f} s, {6 * traces / aimed:,.0f} traces/s, "
      f"{aimed / serial:.2f} times the plain run")
print(f"six times the batch, -j {cores}: {parallel:.2f} s, {6 * traces / parallel:,.0f} traces/s, "
      f"speed-up {serial / parallel:.1f}")
print(f"{cores} separate -j 1 processes, six times the batch each: {ceiling:.1f} times the throughput of one; "
      f"-j {cores} reaches {serial / parallel / ceiling:.0%} of that")
for name, extra in (("rows only", []), ("rows and --profile", ["--profile", batch + "/../profile.png"])):
    once = median(rows + extra + ["-j", str(cores), batch], 1)
    twelve = median(rows + extra + ["-j", str(cores)] + [batch] * 12, 1)
    print(f"peak memory, {name}: {once:.0f} MB once, {twelve:.0f} MB twelve times ({twelve / once:.2f} x)")
EOF
