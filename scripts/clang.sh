#!/usr/bin/env bash
# The library, the tool and their tests built with Debian's clang, warnings
# as errors: every test runs, and the records of the generated batch equal
# the gcc build's byte for byte.
set -euo pipefail
cd "$(dirname "$0")/.."
work=$PWD/build/clang
start=$SECONDS
. scripts/common.sh

bash scripts/install-deps.sh
require clang++=clang
mkdir -p "$work"

build "$work/gcc" -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ \
  -DCALFIRST_BUILD_TESTS=OFF -DCALFIRST_BUILD_TOOLS=OFF
build "$work/clang" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
grep -q "^CMAKE_CXX_COMPILER:[A-Z]*=.*clang++" "$work/clang/CMakeCache.txt" || fail "not a clang build"

echo "== tests"
ctest --test-dir "$work/clang" -j "$(nproc)" --output-on-failure >"$work/ctest.log" 2>&1 ||
  { grep -E "Failed|FAILED|Error" "$work/ctest.log" | head -40 || true; fail "tests of the clang build"; }
grep -E "tests passed" "$work/ctest.log"

echo "== records"
batch=$work/batch.bin
"$work/gcc/tools/wavegen/calfirst_wavegen" "$batch"
"$work/gcc/tools/c_host/calfirst_host" "$work/gcc/libZUXCalFirstDLL.so" "$batch" >"$work/gcc.txt"
"$work/clang/tools/c_host/calfirst_host" "$work/clang/libZUXCalFirstDLL.so" "$batch" >"$work/clang.txt"
same_records "$work/gcc.txt" "$work/clang.txt" "clang against gcc"
echo "clang.sh: passed in $((SECONDS - start)) s"
