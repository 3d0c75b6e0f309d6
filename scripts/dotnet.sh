#!/usr/bin/env bash
# The .NET binding under Debian's mono: builds bindings/dotnet/CalFirst.cs
# into an assembly as a host would, runs its tests (record layout against
# calfirst.h, argument errors, the managed Pick) and compares the records of
# the generated batch with those of the C host program byte for byte.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
work=$root/build/dotnet
start=$SECONDS
. scripts/common.sh

require cmake=cmake c++=g++ mcs=mono-mcs mono=mono-runtime

build=$work/build
mkdir -p "$work"
build "$build" -DCALFIRST_BUILD_TESTS=OFF -DCALFIRST_BUILD_TOOLS=OFF

# As a host ships it: the binding's assembly and the module beside the program.
stage=$work/stage
rm -rf "$stage" && mkdir -p "$stage"
mcs -nologo -warnaserror -target:library -out:"$stage/ZUXCalFirst.Net.dll" bindings/dotnet/CalFirst.cs ||
  fail "compile the binding"
mcs -nologo -warnaserror -out:"$stage/CalFirstTests.exe" -r:"$stage/ZUXCalFirst.Net.dll" \
  bindings/dotnet/tests/CalFirstTests.cs || fail "compile the tests"
cp -L "$build/libZUXCalFirstDLL.so" "$stage/"

batch=$work/batch.bin
"$build/tools/wavegen/calfirst_wavegen" "$batch"
"$build/tools/c_host/calfirst_host" "$build/libZUXCalFirstDLL.so" "$batch" >"$work/c.txt"
(cd "$stage" && mono CalFirstTests.exe "$root/include/calfirst.h" "$batch") \
  >"$work/dotnet.txt" || fail "the C# tests failed"
same_records "$work/c.txt" "$work/dotnet.txt" "C# against the C host program"
echo "dotnet.sh: passed in $((SECONDS - start)) s"
