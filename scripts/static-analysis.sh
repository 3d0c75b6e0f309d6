#!/usr/bin/env bash
# cppcheck over the library, the readers, the picking layer, the tool and the host programs; any finding fails.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v cppcheck >/dev/null; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "cppcheck is missing: apt-get install -y cppcheck" >&2
    exit 1
  fi
  apt-get -o DPkg::Lock::Timeout=1200 update -qq && apt-get -o DPkg::Lock::Timeout=1200 install -y -qq cppcheck >/dev/null
fi
cppcheck --quiet --enable=warning,performance,portability --std=c++17 --inline-suppr \
  --error-exitcode=1 -I include -I src -I readers/include -I readers/src -I . -I tools/calfirst \
  -i tools/calfirst/tests -i tools/calfirst/review/tests -i readers/tests -i picking/tests -i picking/rows/tests \
  src readers picking tools/calfirst tools/c_host tools/wavegen
echo "cppcheck: no findings"
