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
#   times that for once.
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
