#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan+UBSan) and fuzzes them.
#
#   scripts/fuzz.sh [--time SECONDS]
#       Short pass: replays fuzz/regressions/<target>/, then fuzzes every
#       target for SECONDS (default 60) from its seed corpus, all targets at
#       once. Fails on any crash, leak, sanitizer report or invariant breach.
#   scripts/fuzz.sh --long [--jobs N] [--runs TOTAL] [--target NAME]
#       Campaign: NAME (default calfirst_fuzz) on N jobs and as many workers
#       (default: all cores) until TOTAL executions in all (default 1e8),
#       then the total count, the fuzzer's coverage and a source-coverage
#       report of the corpus. Logs in build/fuzz/long/.
#
# The corpus grows in build/fuzz/corpus/<target> and is kept between runs;
# crash inputs land in build/fuzz/artifacts/<target>/. FUZZ_BUILD_DIR moves
# all of it, so a short pass can run beside a campaign.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$(realpath -m "${FUZZ_BUILD_DIR:-$root/build/fuzz}")

mode=short
seconds=60
jobs=$(nproc)
runs=100000000
long_target=calfirst_fuzz
while [ $# -gt 0 ]; do
  case $1 in
    --time) seconds=$2; shift 2 ;;
    --long) mode=long; shift ;;
    --jobs) jobs=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --target) long_target=$2; shift 2 ;;
    *) echo "usage: $0 [--time S] | --long [--jobs N] [--runs TOTAL] [--target NAME]" >&2; exit 2 ;;
  esac
done

targets=(calfirst_fuzz seg2_reader_fuzz text_reader_fuzz mseed_reader_fuzz segy_reader_fuzz sound_reader_fuzz request_reader_fuzz)
declare -A target_flags=(
  [calfirst_fuzz]="-max_len=4098 -dict=$root/fuzz/calfirst.dict"
  [seg2_reader_fuzz]="-max_len=70000 -dict=$root/fuzz/seg2.dict"
  [text_reader_fuzz]="-max_len=16384"
  [mseed_reader_fuzz]="-max_len=40000"
  [segy_reader_fuzz]="-max_len=20000"
  [sound_reader_fuzz]="-max_len=20000"
  [request_reader_fuzz]="-max_len=80000 -dict=$root/fuzz/http.dict"
)
generators=(calfirst_seed_corpus calfirst_seg2_seeds calfirst_mseed_seeds calfirst_sound_seeds)

missing=()
command -v clang++ >/dev/null || missing+=(clang)
command -v llvm-cov >/dev/null || missing+=(llvm)
[ -n "$(find /usr/lib/llvm-* -name 'libclang_rt.fuzzer-x86_64.a' 2>/dev/null)" ] ||
  missing+=(libclang-rt-14-dev)
command -v ninja >/dev/null || missing+=(ninja-build)
command -v pkg-config >/dev/null || missing+=(pkg-config)
pkg-config --exists mseed 2>/dev/null || missing+=(libmseed-dev)
pkg-config --exists sndfile 2>/dev/null || missing+=(libsndfile1-dev)
pkg-config --exists libmpg123 2>/dev/null || missing+=(libmpg123-dev)
[ -f /usr/include/segyio/segy.h ] || missing+=(libsegyio-dev)
/usr/bin/python3 -c 'import segyio' 2>/dev/null || missing+=(python3-segyio)
if [ ${#missing[@]} -gt 0 ]; then
  apt-get -o DPkg::Lock::Timeout=1200 update -qq && apt-get -o DPkg::Lock::Timeout=1200 install -y -qq "${missing[@]}" >/dev/null
fi

configure() {  # build directory, then further cmake options
  local dir=$1; shift
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_COMPILER="$(command -v clang)" -DCMAKE_CXX_COMPILER="$(command -v clang++)" \
    -DCALFIRST_BUILD_FUZZERS=ON -DCALFIRST_BUILD_TESTS=OFF -DCALFIRST_BUILD_TOOLS=OFF \
    "$@" >/dev/null
}
configure "$build" -DCALFIRST_FUZZ_COVERAGE=OFF
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}" "${generators[@]}"

export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

fuzzer() {  # target, then libFuzzer arguments: runs the target with its flags
  local t=$1; shift
  # shellcheck disable=SC2086
  "$build/fuzz/$t" ${target_flags[$t]} -timeout=25 -rss_limit_mb=2048 "$@"
}

# Seeds are made afresh, so they always match the current generator.
seeds=$build/seeds
rm -rf "$seeds"
for t in "${targets[@]}"; do mkdir -p "$seeds/$t"; done
"$build/fuzz/calfirst_seed_corpus" "$seeds/calfirst_fuzz"
"$build/fuzz/calfirst_seg2_seeds" "$seeds/seg2_reader_fuzz"
"$build/fuzz/calfirst_mseed_seeds" "$seeds/mseed_reader_fuzz"
"$build/fuzz/calfirst_sound_seeds" "$seeds/sound_reader_fuzz"
cp "$root"/samples/*.wav "$seeds/sound_reader_fuzz/"
cp "$root"/samples/*.sg2 "$seeds/seg2_reader_fuzz/"
cp "$root"/tests/fixtures/*.mseed "$seeds/mseed_reader_fuzz/"
/usr/bin/python3 -W ignore "$root/readers/tests/write_segy.py" "$seeds/segy_reader_fuzz"
cp "$root"/samples/*.csv "$seeds/text_reader_fuzz/"
printf 'a;b\n1;-2\n3,5;4e2\n' >"$seeds/text_reader_fuzz/semicolons"
printf '# comment\n time  value\n0 1\n\t1 2\r\n2 -3.5e-4\n' >"$seeds/text_reader_fuzz/spaces"
printf '1\n2\n\n3\n' >"$seeds/text_reader_fuzz/one_column"
# Requests as the page sends them, the first byte the size of the pieces.
printf '\x10GET /api/traces/3 HTTP/1.1\r\nHost: 127.0.0.1:8000\r\nAuthorization: Bearer 0a1b\r\n\r\n' \
  >"$seeds/request_reader_fuzz/get"
printf '\x03PUT /api/traces/3/pick HTTP/1.1\r\nHost: h\r\nContent-Type: application/json\r\nContent-Length: 25\r\n\r\n{"revision":0,"bad":true}' \
  >"$seeds/request_reader_fuzz/put"
printf '\x07POST /api/save HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\nExpect: 100-continue\r\n\r\n2;x=y\r\n{}\r\n0\r\nTrailer: 1\r\n\r\n' \
  >"$seeds/request_reader_fuzz/chunked"

for t in "${targets[@]}"; do
  mkdir -p "$build/corpus/$t" "$build/artifacts/$t"
  regressions=$root/fuzz/regressions/$t
  if [ -n "$(ls -A "$regressions" 2>/dev/null)" ]; then
    echo "== $t: replaying $(ls "$regressions" | wc -l) regression inputs"
    fuzzer "$t" "$regressions"/* >"$build/$t.regressions.log" 2>&1 ||
      { tail -50 "$build/$t.regressions.log"; echo "FAILED: $t regression replay" >&2; exit 1; }
  fi
done

campaign() {  # target, then further libFuzzer arguments
  local t=$1; shift
  fuzzer "$t" -print_final_stats=1 -artifact_prefix="$build/artifacts/$t/" "$@" \
    "$build/corpus/$t" "$seeds/$t"
}

if [ $mode = short ]; then
  mkdir -p "$build/logs"
  pids=()
  for t in "${targets[@]}"; do
    campaign "$t" -max_total_time="$seconds" >"$build/logs/$t.log" 2>&1 &
    pids+=($!)
  done
  status=0
  for i in "${!targets[@]}"; do
    t=${targets[$i]}
    log=$build/logs/$t.log
    if wait "${pids[$i]}"; then
      echo "== $t: $(grep -E '^Done [0-9]+ runs' "$log"), $(grep -oE 'cov: [0-9]+ ft: [0-9]+' "$log" | tail -1)"
    else
      status=1
      tail -60 "$log"
      echo "FAILED: $t; the input is in $build/artifacts/$t/" >&2
    fi
  done
  exit $status
fi

# Long campaign: libFuzzer writes one fuzz-<job>.log per job into its
# working directory.
t=$long_target
log_dir=$build/long
rm -rf "$log_dir" && mkdir -p "$log_dir"
per_job=$(( (runs + jobs - 1) / jobs ))
echo "== $t: $jobs jobs of $per_job runs, logs in $log_dir"
start=$(date +%s)
(cd "$log_dir" && campaign "$t" -jobs="$jobs" -workers="$jobs" -runs="$per_job") \
  >"$log_dir/driver.log" 2>&1 || true
executions=$(sed -nE 's/^Done ([0-9]+) runs.*/\1/p' "$log_dir"/fuzz-*.log | awk '{s += $1} END {print s + 0}')
crashes=$(find "$build/artifacts/$t" -type f | wc -l)
echo "== $t: $executions executions in $(( $(date +%s) - start )) s, $crashes crash inputs in $build/artifacts/$t/"

# The fuzzer's coverage of the whole corpus, then the source lines it reaches.
fuzzer "$t" -runs=0 "$build/corpus/$t" 2>&1 | grep -E 'INITED' | tail -1
cov=$build/coverage
configure "$cov" -DCALFIRST_FUZZ_COVERAGE=ON
cmake --build "$cov" -j "$(nproc)" --target "$t"
rm -f "$cov"/*.profraw
LLVM_PROFILE_FILE="$cov/run-%p.profraw" "$cov/fuzz/$t" -runs=0 "$build/corpus/$t" >/dev/null 2>&1
llvm-profdata merge -sparse "$cov"/*.profraw -o "$cov/corpus.profdata"
llvm-cov report "$cov/fuzz/$t" -instr-profile="$cov/corpus.profdata" "$root/src" "$root/tools" \
  | tee "$log_dir/coverage.txt"
[ "$crashes" -eq 0 ]
