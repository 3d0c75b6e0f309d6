#!/usr/bin/env bash
# The install is relocatable and its hosts start without LD_LIBRARY_PATH:
# the library configured for /usr/local is installed into a scratch prefix,
# that prefix is moved, and the C host program (tools/c_host) is built
# against the moved copy, once through find_package and once through
# pkg-config. Each runs as it is, finds the moved module and prints the
# records of a generated batch as the host that loads the module it is
# given does, byte for byte. Done for the plain lib/ layout and for
# Debian's multiarch one, whose .pc file sits a folder deeper.
set -euo pipefail
cd "$(dirname "$0")/.."
work=$PWD/build/install-consumer
start=$SECONDS
. scripts/common.sh

require cmake=cmake cc=gcc c++=g++ pkg-config=pkg-config

rm -rf "$work"
mkdir -p "$work"
build=$work/build
build "$build" -DCMAKE_INSTALL_PREFIX=/usr/local -DCALFIRST_BUILD_TESTS=OFF -DCALFIRST_BUILD_TOOLS=OFF
batch=$work/batch.bin
"$build/tools/wavegen/calfirst_wavegen" "$batch"
"$build/tools/c_host/calfirst_host" "$build/libZUXCalFirstDLL.so" "$batch" >"$work/expected.txt"

# run_host LAYOUT WHAT PROGRAM MODULE: starts with no loader variables, loads
# MODULE and prints the expected records.
run_host() {
  local layout=$1 what=$2 program=$3 module=$4 loaded
  loaded=$(env -u LD_LIBRARY_PATH -u LD_PRELOAD ldd "$program" | awk '$1 == "libZUXCalFirstDLL.so.1" { print $3 }')
  [ -n "$loaded" ] && [ "$(realpath "$loaded")" = "$(realpath "$module")" ] ||
    fail "$layout: the $what host does not load $module but ${loaded:-nothing}"
  env -u LD_LIBRARY_PATH -u LD_PRELOAD "$program" "$batch" >"$program.txt" ||
    fail "$layout: the $what host failed"
  same_records "$work/expected.txt" "$program.txt" "$layout: $what host on the moved prefix"
}

# check LAYOUT LIBDIR
check() {
  local layout=$1 libdir=$2
  local staged=$work/$layout/staged moved=$work/$layout/moved
  echo "== $layout layout ($libdir)"
  cmake -S . -B "$build" -DCMAKE_INSTALL_LIBDIR="$libdir" >/dev/null
  cmake --install "$build" --prefix "$staged" >/dev/null
  mv "$staged" "$moved"
  local pc=$moved/$libdir/pkgconfig/zuxcalfirst.pc module=$moved/$libdir/libZUXCalFirstDLL.so.1
  [ -f "$pc" ] || fail "$layout: no $pc"
  if grep -q -e /usr/local -e "$staged" "$pc"; then
    cat "$pc"
    fail "$layout: the .pc file names a fixed prefix"
  fi

  # find_package: CMake's build RPATH points the program at the moved module.
  local consumer=$work/$layout/cmake-host
  cmake -S tools/c_host -B "$consumer" -DCMAKE_PREFIX_PATH="$moved" \
    >"$consumer.log" 2>&1 || { cat "$consumer.log"; fail "$layout: find_package host configure"; }
  grep -qx "ZUXCalFirst_DIR:PATH=$moved/$libdir/cmake/ZUXCalFirst" "$consumer/CMakeCache.txt" ||
    fail "$layout: find_package found $(grep ZUXCalFirst_DIR "$consumer/CMakeCache.txt")"
  cmake --build "$consumer" >>"$consumer.log" 2>&1 || { cat "$consumer.log"; fail "$layout: find_package host build"; }
  run_host "$layout" find_package "$consumer/calfirst_host" "$module"

  # pkg-config: the flags name the moved prefix, whatever pkg-config calls
  # it, and give the program a run path to it.
  local flags
  flags=$(PKG_CONFIG_PATH=$moved/$libdir/pkgconfig pkg-config --cflags --libs zuxcalfirst) ||
    fail "$layout: pkg-config"
  [ "$(cd "$(PKG_CONFIG_PATH=$moved/$libdir/pkgconfig pkg-config --variable=includedir zuxcalfirst)" && pwd -P)" = \
    "$(cd "$moved/include" && pwd -P)" ] || fail "$layout: pkg-config flags $flags"
  # shellcheck disable=SC2086  # the flags are words
  cc -std=c11 -Wall -Wextra -Werror -DCALFIRST_HOST_LINKED tools/c_host/calfirst_host.c $flags \
    -o "$work/$layout/pc-host" || fail "$layout: pkg-config host build"
  run_host "$layout" pkg-config "$work/$layout/pc-host" "$module"
}

check plain lib
check multiarch "lib/$(cc -print-multiarch 2>/dev/null || echo x86_64-linux-gnu)"
echo "install-consumer.sh: passed in $((SECONDS - start)) s"
