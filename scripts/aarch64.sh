#!/usr/bin/env bash
# The same bytes on 64-bit ARM: cross-builds the library and its tests with
# Debian's g++-aarch64-linux-gnu, runs the tests under qemu-user, checks the
# module for multiply-add contraction, quad-precision long double and maths
# library calls, and compares the records of the generated batch with the
# x86-64 build's byte for byte. Also configures with ordinary toolchain files
# (no CMAKE_FIND_ROOT_PATH_MODE_PACKAGE), which must skip the tool, not fail.
# Last, the C host is built against the installed ARM library through
# pkg-config and find_package and run under qemu without loader variables.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
work=$root/build/aarch64
sysroot=/usr/aarch64-linux-gnu
start=$SECONDS
. scripts/common.sh

require cmake=cmake c++=g++ pkg-config=pkg-config aarch64-linux-gnu-g++=g++-aarch64-linux-gnu qemu-aarch64=qemu-user \
  x86_64-w64-mingw32-g++-posix=g++-mingw-w64-x86-64-posix /usr/src/googletest/CMakeLists.txt=googletest
mkdir -p "$work"

# An ordinary toolchain file leaves the package mode unset, so the build
# machine's CMake packages and pkg-config files are found; the library's
# configure must still pass, the tool left out.
echo "== ordinary toolchain files"
write_plain_toolchain() {
  local file=$1 system=$2 triple=$3 suffix=$4
  cat >"$file" <<EOF
set(CMAKE_SYSTEM_NAME $system)
set(CMAKE_C_COMPILER $triple-gcc$suffix)
set(CMAKE_CXX_COMPILER $triple-g++$suffix)
set(CMAKE_FIND_ROOT_PATH /usr/$triple)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
EOF
}
write_plain_toolchain "$work/plain-mingw64.cmake" Windows x86_64-w64-mingw32 -posix
write_plain_toolchain "$work/plain-aarch64.cmake" Linux aarch64-linux-gnu ""
for name in plain-mingw64 plain-aarch64; do
  dir=$work/$name
  rm -rf "$dir"
  cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$work/$name.cmake" >"$dir.configure.log" 2>&1 ||
    { tail -30 "$dir.configure.log"; fail "$name: the library's configure failed"; }
  [ ! -d "$dir/tools/CMakeFiles/calfirst.dir" ] || fail "$name: tool enabled with the build machine's libraries"
  echo "$name: configured, tool skipped"
done

# The x86-64 records, and the batch both builds read.
native=$work/native
build "$native" -DCALFIRST_BUILD_TESTS=OFF -DCALFIRST_BUILD_TOOLS=OFF
batch=$work/batch.bin
"$native/tools/wavegen/calfirst_wavegen" "$batch"
"$native/tools/c_host/calfirst_host" "$native/libZUXCalFirstDLL.so" "$batch" >"$work/x86_64.txt"

cross=$work/cross
build "$cross" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/aarch64-linux-gnu.cmake" \
  -DCMAKE_CROSSCOMPILING_EMULATOR="qemu-aarch64;-L;$sysroot"
module=$cross/libZUXCalFirstDLL.so

echo "== module"
listing=$(aarch64-linux-gnu-objdump -d --no-show-raw-insn "$module")
# The NEON kernels widen four floats to doubles two at a time.
grep -qE $'\tfcvtl2?\t' <<<"$listing" || fail "$module: no NEON kernels"
fused=$(awk '$2 ~ /^f(n?m(add|sub)|ml[as])$/ { print $2 }' <<<"$listing" | sort -u | tr '\n' ' ')
[ -z "$fused" ] || fail "$module: multiply-add contracted: $fused"
quad=$(aarch64-linux-gnu-nm "$module" | awk '$NF ~ /^__(add|sub|mul|div|neg|extend|trunc|float|fix|eq|ne|lt|le|gt|ge|unord|cmp)[a-z]*tf[a-z0-9]*$/ { print $NF }' | sort -u | tr '\n' ' ')
[ -z "$quad" ] || fail "$module: quad-precision long double arithmetic: $quad"
# Correctly rounded everywhere: sqrt (called only for its errno path).
maths=$(aarch64-linux-gnu-nm -D --undefined-only "$module" | awk '{ sub(/@.*/, "", $2); print $2 }' |
  grep -xE '(a?(sin|cos|tan)h?|atan2|exp(2|10|m1)?|log(2|10|1p)?|pow|cbrt|hypot|fma|erfc?|[lt]?gamma|j[01n]|y[01n]|l?l?(rint|round)|nearbyint|fmod|remainder|remquo)[fl]?' |
  tr '\n' ' ' || true)
[ -z "$maths" ] || fail "$module: calls the maths library: $maths"
echo "$module: NEON kernels; no fused multiply-add, no long double, no maths library call but sqrt"

echo "== unit tests under qemu-aarch64"
# The concurrency test is left out: qemu on an x86 host keeps x86's memory
# order, so it shows nothing there that the native run does not.
ctest --test-dir "$cross" -j "$(nproc)" -LE concurrency --output-on-failure >"$work/ctest.log" 2>&1 ||
  { grep -E "Failed|FAILED|Error" "$work/ctest.log" | head -40 || true; fail "unit tests under qemu"; }
grep -E "tests passed" "$work/ctest.log"

echo "== records"
QEMU_LD_PREFIX=$sysroot qemu-aarch64 "$cross/tools/c_host/calfirst_host" "$module" "$batch" \
  >"$work/aarch64.txt" || fail "host program failed under qemu"
same_records "$work/x86_64.txt" "$work/aarch64.txt" "aarch64 against x86-64"

# The C host as an ARM host programmer builds it, against the installed
# cross build, through pkg-config and through find_package; under qemu each
# finds the module by its run path alone.
echo "== hosts linked to the installed aarch64 library"
prefix=$work/prefix
rm -rf "$prefix"
cmake --install "$cross" --prefix "$prefix" >/dev/null
# shellcheck disable=SC2046  # the flags are words
aarch64-linux-gnu-gcc -std=c11 -Wall -Wextra -Werror -DCALFIRST_HOST_LINKED tools/c_host/calfirst_host.c   $(PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig pkg-config --cflags --libs zuxcalfirst) -o "$work/pc-host" ||
  fail "pkg-config host build"
# The toolchain file keeps find_package inside the target's root; the
# package's folder is named instead.
cmake -S tools/c_host -B "$work/cmake-host" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/aarch64-linux-gnu.cmake" \
  -DZUXCalFirst_DIR="$prefix/lib/cmake/ZUXCalFirst" >"$work/cmake-host.log" 2>&1 &&
  cmake --build "$work/cmake-host" >>"$work/cmake-host.log" 2>&1 || { cat "$work/cmake-host.log"; fail "find_package host build"; }
for host in pc-host cmake-host/calfirst_host; do
  env -u LD_LIBRARY_PATH -u QEMU_LD_PREFIX qemu-aarch64 -L "$sysroot" "$work/$host" "$batch" >"$work/$host.txt" ||
    fail "$host failed under qemu"
  same_records "$work/x86_64.txt" "$work/$host.txt" "aarch64 $host on the installed prefix against x86-64"
done
echo "aarch64.sh: passed in $((SECONDS - start)) s"
