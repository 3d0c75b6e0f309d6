#!/usr/bin/env bash
# Prints the accuracy tables of docs/accuracy.md: the library, the library on a
# window around the arrival, and the STA/LTA and AIC pickers, on generated
# arrivals with known onsets and on the real shot of tests/fixtures against
# its hand pick (host sample 119; see bench/README.md).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh >&2
build=${BUILD_DIR:-build/accuracy}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCALFIRST_BUILD_BENCHMARKS=ON \
      -DCALFIRST_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target calfirst_accuracy >/dev/null
"$build/bench/calfirst_accuracy" tests/fixtures/20180307_031245000.0.seg2 119
