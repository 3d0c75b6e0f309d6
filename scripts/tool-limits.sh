#!/usr/bin/env bash
# What calfirst's tests cannot show, checked on the built program:
# - threads that cannot be made (a process limit) are done without: the run
#   says so once, gives the same rows as one thread and exits 0;
# - a large file that no format claims, or an endless device, costs its
#   first bytes only: little memory, little time;
# - text of very many columns or of one endless line, an endless picks or
#   geometry file and a --columns list of very many columns are refused
#   with little memory;
# - a batch streams: peak memory for ten times the files stays within 1.5
#   times that for once;
# - calfirst review under a process limit serves on the threads it can
#   start, down to its main thread alone, and says so;
# - Ctrl-C (or SIGTERM) part way through a run leaves the output files from
#   before as they were and nothing of its own, exits 130 (143) and says so.
# Builds the tool in build/limits (BUILD_DIR to change).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh
start=$SECONDS
bash scripts/install-deps.sh
require setpriv=util-linux prlimit=util-linux /usr/lib/python3/dist-packages/numpy=python3-numpy
dir=$(realpath -m "${BUILD_DIR:-build/limits}")
build "$dir" -DCALFIRST_BUILD_TESTS=OFF
calfirst=$dir/tools/calfirst
work=$dir/limits-work
rm -rf "$work" && mkdir -p "$work"

# peak KB COMMAND...: the command's peak resident memory; fails when it does.
peak() {
  /usr/bin/python3 - "$@" <<'EOF'
import resource, subprocess, sys
result = subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
if result.returncode not in (0, 1, 2):
    sys.exit(f"{sys.argv[1]} exited with {result.returncode}")
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)
EOF
}

echo "== threads under a process limit"
jobs=$((4 * $(nproc)))
"$calfirst" -q --format jsonl -j 1 samples/ >"$work/one.jsonl"
# Root is not held to RLIMIT_NPROC: run as a user of our own, whose three
# threads are the main one and two more.
as_user=()
[ "$(id -u)" -eq 0 ] && as_user=(setpriv --reuid=48213 --regid=48213 --clear-groups)
status=0
"${as_user[@]}" prlimit --nproc=3 -- "$calfirst" -q --format jsonl -j "$jobs" samples/ \
  >"$work/limited.jsonl" 2>"$work/limited.err" || status=$?
[ "$status" -eq 0 ] || { cat "$work/limited.err"; fail "calfirst -j $jobs under a limit of 3 threads exited $status"; }
cmp -s "$work/one.jsonl" "$work/limited.jsonl" || fail "rows under the thread limit differ from one thread's"
[ "$(grep -c 'threads asked for could be started' "$work/limited.err")" -eq 1 ] ||
  { cat "$work/limited.err"; fail "the thread shortage is not told once"; }
echo "$(cat "$work/limited.err")"

echo "== review under a process limit"
# The other user writes its picks file into a folder of its own.
mkdir -p "$work/review" && chmod 777 "$work/review"
for limit in 1 3; do
  "${as_user[@]}" prlimit --nproc=$limit -- "$calfirst" review -j "$jobs" --port 0 \
    --picks "$work/review/picks.csv" samples/ >"$work/review/url" 2>"$work/review/err" &
  server=$!
  /usr/bin/python3 - "$work/review/url" <<'PY' || { kill "$server"; cat "$work/review/err"; fail "review under a limit of $limit threads does not answer"; }
import json, sys, time, urllib.request
for _ in range(200):  # up to 20 s for the traces to be picked
    url = open(sys.argv[1]).read().strip()
    if url:
        break
    time.sleep(0.1)
base, token = url.split("/?token=")
request = urllib.request.Request(base + "/api/session", headers={"Authorization": "Bearer " + token})
with urllib.request.urlopen(request, timeout=10) as reply:
    assert json.load(reply)["traces"] > 0
PY
  kill -TERM "$server"
  status=0
  wait "$server" || status=$?
  [ "$status" -eq 0 ] || { cat "$work/review/err"; fail "review under a limit of $limit threads exited $status"; }
  grep -q 'server threads could be started' "$work/review/err" ||
    { cat "$work/review/err"; fail "review under a limit of $limit threads does not say how many it serves on"; }
  grep 'could be started' "$work/review/err"
done

echo "== an interrupted run"
/usr/bin/python3 bench/make_seg2_batch.py "$work/interrupted/batch" --files 60
/usr/bin/python3 - "$calfirst" "$work/interrupted" "$work/interrupted/batch" <<'PY' || fail "an interrupt lost or left files"
import os, signal, subprocess, sys, time
exe, work, batch = sys.argv[1:4]
plots, out, profile = f"{work}/plots", f"{work}/rows.txt", f"{work}/profile.png"
os.makedirs(plots, exist_ok=True)
before = {out: b"rows from before\n", profile: b"profile from before\n",
          f"{plots}/shot0000.sg2-trace0000.png": b"plot from before\n"}
for stop, status in ((signal.SIGINT, 130), (signal.SIGTERM, 143)):
    for path, text in before.items():
        open(path, "wb").write(text)
    run = subprocess.Popen([exe, "-q", "-j", "4", "--format", "table", "-o", out, "--plot", plots,
                            "--profile", profile, batch], stderr=subprocess.PIPE)
    until = time.monotonic() + 60
    # Stopped once plots are under way.
    while run.poll() is None and time.monotonic() < until and len(os.listdir(plots)) < 20:
        time.sleep(0.01)
    run.send_signal(stop)
    errors = run.communicate(timeout=30)[1].decode()
    if run.returncode != status:
        sys.exit(f"stopped by {stop.name}: exit {run.returncode}, not {status}: {errors}")
    if "the output files were not written" not in errors:
        sys.exit(f"stopped by {stop.name}, calfirst did not say so: {errors}")
    for path, text in before.items():
        if open(path, "rb").read() != text:
            sys.exit(f"stopped by {stop.name}: {path} is not as it was")
    left = [n for folder in (work, plots) for n in os.listdir(folder) if n.startswith(".")]
    new = [n for n in os.listdir(plots) if f"{plots}/{n}" not in before]
    if left or new:
        sys.exit(f"stopped by {stop.name}: files left behind: {left + new}")
    print(f"stopped by {stop.name} part way: exit {status}, the outputs from before kept, nothing left behind")
PY

echo "== inputs no format claims"
truncate -s 2G "$work/sparse.bin"
t0=$SECONDS
kb=$(peak "$calfirst" -q -j 4 "$work/sparse.bin" "$work/sparse.bin" "$work/sparse.bin" "$work/sparse.bin" /dev/zero)
echo "four 2 GB sparse files and /dev/zero: peak $((kb / 1024)) MB, $((SECONDS - t0)) s"
[ "$kb" -lt 102400 ] || fail "peak memory ${kb} KB for inputs no format claims"
[ $((SECONDS - t0)) -lt 20 ] || fail "inputs no format claims took $((SECONDS - t0)) s"
rm -f "$work/sparse.bin"

echo "== inputs that would claim much memory"
/usr/bin/python3 -c "import sys; [print(' '.join(['1'] * 100000)) for _ in range(2)]" >"$work/wide.txt"
kb=$(peak "$calfirst" -q "$work/wide.txt")
echo "text of 100,000 columns in 400 KB: peak $((kb / 1024)) MB"
[ "$kb" -lt 51200 ] || fail "peak memory ${kb} KB for text of 100,000 columns"
kb=$(peak bash -c "head -c 1G /dev/zero | tr '\\0' 1 | '$calfirst' -q -")
echo "a text line of 1 GB: peak $((kb / 1024)) MB"
[ "$kb" -lt 51200 ] || fail "peak memory ${kb} KB for a text line of 1 GB"
for option in --picks --geometry; do
  kb=$(peak timeout 20 "$calfirst" -q "$option" /dev/zero samples/)
  echo "$option /dev/zero: peak $((kb / 1024)) MB"
  [ "$kb" -lt 51200 ] || fail "peak memory ${kb} KB for $option /dev/zero"
done
columns=$(/usr/bin/python3 -c "print(','.join(['1-65535'] * 1300))")
kb=$(peak "$calfirst" -q --columns "$columns" samples/)
echo "--columns of ${#columns} bytes: peak $((kb / 1024)) MB"
[ "$kb" -lt 51200 ] || fail "peak memory ${kb} KB for a --columns list of ${#columns} bytes"

echo "== a streamed batch"
# Enough traces for the profile to thin its density columns already.
/usr/bin/python3 bench/make_seg2_batch.py "$work/batch" --files 100
ten=()
for _ in $(seq 10); do ten+=("$work/batch"); done
once=$(peak "$calfirst" -q -j "$(nproc)" --profile "$work/once.png" "$work/batch")
tenfold=$(peak "$calfirst" -q -j "$(nproc)" --profile "$work/ten.png" "${ten[@]}")
echo "peak memory: $((once / 1024)) MB for 100 files, $((tenfold / 1024)) MB for ten times them"
[ "$tenfold" -le $((once * 3 / 2)) ] || fail "peak memory grows with the number of files"
echo "tool-limits.sh: passed in $((SECONDS - start)) s"
