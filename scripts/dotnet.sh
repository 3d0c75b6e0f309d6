#!/usr/bin/env bash
# The .NET binding under Debian's mono: builds bindings/dotnet/CalFirst.cs
# into an assembly as a host would, runs its tests (record layout against
# calfirst.h, argument errors, the managed Pick) and compares the records of
# the generated batch with those of the C host program byte for byte: once
# with the module beside the program, as Windows hosts ship it, and once
# from installed prefixes (plain and multiarch lib/), the program in the
# prefix's bin/, without loader variables.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
work=$root/build/dotnet
start=$SECONDS
. scripts/common.sh

require cmake=cmake cc=gcc c++=g++ mcs=mono-mcs mono=mono-runtime

build=$work/build
mkdir -p "$work"
build "$build" -DCALFIRST_BUILD_TESTS=OFF -DCALFIRST_BUILD_TOOLS=OFF

assembly=$work/ZUXCalFirst.Net.dll tests=$work/CalFirstTests.exe
mcs -nologo -warnaserror -target:library -out:"$assembly" bindings/dotnet/CalFirst.cs ||
  fail "compile the binding"
mcs -nologo -warnaserror -out:"$tests" -r:"$assembly" bindings/dotnet/tests/CalFirstTests.cs ||
  fail "compile the tests"

batch=$work/batch.bin
"$build/tools/wavegen/calfirst_wavegen" "$batch"
"$build/tools/c_host/calfirst_host" "$build/libZUXCalFirstDLL.so" "$batch" >"$work/c.txt"

# run_tests DIR MODULE WHAT: the tests in DIR, started elsewhere with no
# loader variables, load MODULE and print the C host's records.
run_tests() {
  local dir=$1 module=$2 what=$3
  (cd / && env -u LD_LIBRARY_PATH -u MONO_PATH mono "$dir/CalFirstTests.exe" "$root/include/calfirst.h" "$batch") \
    >"$dir.txt" 2>"$dir.log" || { cat "$dir.log"; fail "$what: the C# tests failed"; }
  grep -qxF "module: $module" "$dir.log" || { cat "$dir.log"; fail "$what: the binding did not choose $module"; }
  same_records "$work/c.txt" "$dir.txt" "$what: C# against the C host program"
}

# As a host ships it: the binding's assembly and the module beside the program.
stage=$work/stage
rm -rf "$stage" && mkdir -p "$stage"
cp "$assembly" "$tests" "$stage/"
cp -L "$build/libZUXCalFirstDLL.so" "$stage/"
run_tests "$stage" "$stage/libZUXCalFirstDLL.so" "beside the program"

for libdir in lib "lib/$(cc -print-multiarch)"; do
  prefix=$work/prefix-${libdir//\//-}
  rm -rf "$prefix"
  cmake -S . -B "$build" -DCMAKE_INSTALL_LIBDIR="$libdir" >/dev/null
  cmake --install "$build" --prefix "$prefix" >/dev/null
  mkdir -p "$prefix/bin"
  cp "$assembly" "$tests" "$prefix/bin/"
  run_tests "$prefix/bin" "$prefix/$libdir/libZUXCalFirstDLL.so.1" "installed prefix, $libdir"
done
echo "dotnet.sh: passed in $((SECONDS - start)) s"
