#!/usr/bin/env bash
# The library, the readers, the picking layer and the Python package's
# read and pick_files as they build where Cairo and cpp-httplib are missing
# (the plots and calfirst review then are): every test of that build passes,
# and the Python module links no Cairo.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh
bash scripts/install-deps.sh
dir=build/without-plots-and-review
without=(-DCALFIRST_WITH_PLOTS=OFF -DCALFIRST_WITH_REVIEW=OFF)
build "$dir" -DCALFIRST_BUILD_PYTHON=ON -DPython_EXECUTABLE=/usr/bin/python3 "${without[@]}"
for target in calfirst_plots calfirst_tool_lib; do
  ! grep -q "^$target:" <(cmake --build "$dir" --target help) || fail "$target was built without its libraries"
done
ctest --test-dir "$dir" --output-on-failure -j "$(nproc)"
# The package as pip builds it, with the same two left out.
CALFIRST_CMAKE_ARGS="${without[*]}" bash scripts/python-tests.sh "$dir"
module=$(find "$dir/venv" -name '_calfirst*.so' | head -n 1)
[ -n "$module" ] || fail "the Python module was not installed"
! ldd "$module" | grep -i -E 'cairo|pixman|fontconfig|freetype|httplib' || fail "the Python module links Cairo's libraries"
"$dir/venv/bin/python" -c 'import calfirst; assert calfirst._calfirst.HAVE_FILES, "no read and pick_files"'
echo "without-plots-and-review.sh: passed"
