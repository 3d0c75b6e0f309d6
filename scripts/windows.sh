#!/usr/bin/env bash
# The Windows module: builds ZUXCalFirstDLL.dll for 32 and 64 bits with
# MinGW-w64 (Release and Debug), checks its exports, imports and x87 use,
# runs the unit tests under Wine and compares the host program's records on
# a generated batch with those of the Linux build, byte for byte.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc)
work=$root/build/win

fail() {
  echo "windows.sh: $*" >&2
  exit 1
}

install_missing() {
  local need=()
  command -v i686-w64-mingw32-g++-posix >/dev/null || need+=(g++-mingw-w64-i686-posix)
  command -v x86_64-w64-mingw32-g++-posix >/dev/null || need+=(g++-mingw-w64-x86-64-posix)
  command -v wine >/dev/null || need+=(wine)
  [ -x /usr/lib/wine/wine64 ] || need+=(wine64)
  [ -x /usr/lib/wine/wine ] || need+=(wine32:i386)
  [ -f /usr/src/googletest/CMakeLists.txt ] || need+=(googletest)
  [ ${#need[@]} -eq 0 ] && return
  echo "== installing ${need[*]}"
  dpkg --add-architecture i386
  apt-get -o DPkg::Lock::Timeout=1200 update -q
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=1200 install -y -q --no-install-recommends "${need[@]}"
}

generator=()
command -v ninja >/dev/null && generator=(-G Ninja)

# build DIR BUILD_TYPE [CMAKE ARGS...]
build() {
  local dir=$1 type=$2
  shift 2
  echo "== $dir ($type)"
  cmake -S . -B "$dir" "${generator[@]}" -DCMAKE_BUILD_TYPE="$type" -DCALFIRST_WERROR=ON "$@" \
    >"$dir.configure.log" 2>&1 || { cat "$dir.configure.log"; fail "configure $dir"; }
  cmake --build "$dir" -j "$jobs" >"$dir.build.log" 2>&1 || { tail -50 "$dir.build.log"; fail "build $dir"; }
}

# Exactly one export, ZUXCalFirst, undecorated; only system DLLs imported.
check_module() {
  local objdump=$1 dll=$2 exports imports
  exports=$("$objdump" -p "$dll" |
    awk '/^\[Ordinal\/Name Pointer\] Table/ { t = 1; next } t && /^\t\[/ { print $NF; next } { t = 0 }')
  [ "$exports" = ZUXCalFirst ] || fail "$dll exports: ${exports:-nothing}"
  imports=$("$objdump" -p "$dll" | awk '/DLL Name:/ { print $3 }')
  grep -qviE '^(kernel32|msvcrt|ucrtbase|api-ms-win-.*)\.dll$' <<<"$imports" &&
    fail "$dll imports non-system DLLs: $(tr '\n' ' ' <<<"$imports")"
  echo "$dll: exports ZUXCalFirst; imports $(tr '\n' ' ' <<<"$imports")"
}

# 32-bit: the caller pops the arguments (a plain ret), and the analysis has
# no x87 instruction that rounds. Loads, stores and sign operations are
# exact; the i386 ABI returns floating-point values on the x87 stack.
# ZUXCalFirst may end in a jump to the function that does the work, whose
# returns then return to the host.
check_module32() {
  local dll=$1 listing rounding tail
  listing=$(i686-w64-mingw32-objdump -d --no-show-raw-insn "$dll")
  tail=$(awk '/^[0-9a-f]+ <_ZUXCalFirst>:$/ { f = 1; next } /^[0-9a-f]+ <.*>:$/ { f = 0 }
       f && $2 == "jmp" && $4 ~ /^<[^+]*>$/ { print substr($4, 2, length($4) - 2); exit }' <<<"$listing")
  awk -v tail="$tail" '/^[0-9a-f]+ <.*>:$/ { f = ($2 == "<_ZUXCalFirst>:" || $2 == "<" tail ">:"); next }
       f && $2 == "ret" && $3 != "" { bad = 1 } f && $2 == "ret" { r = 1 }
       END { exit !(r && !bad) }' <<<"$listing" || fail "$dll: ZUXCalFirst is not cdecl"
  rounding=$(awk '/^[0-9a-f]+ <.*>:$/ { fn = $2; next }
    fn ~ /calfirst|ZUXCalFirst/ && $2 ~ /^f(add|sub|mul|div|i|sqrt|sin|cos|prem|rndint|scale|2xm1|yl2x|patan|ptan|xtract|bld|bstp)/ { print fn, $2 }' <<<"$listing" | sort -u)
  [ -z "$rounding" ] || fail "$dll: x87 arithmetic in the analysis: $rounding"
  echo "$dll: cdecl entry; no x87 arithmetic in the analysis"
}

# The AVX2 kernels are in the module, and no vector move in it demands an
# aligned address: GCC may spill 32-byte registers to a stack that Windows
# aligns to 16 bytes only.
check_vector_moves() {
  local objdump=$1 dll=$2 listing aligned
  listing=$("$objdump" -d --no-show-raw-insn "$dll")
  grep -q 'ymm' <<<"$listing" || fail "$dll: no AVX2 code"
  aligned=$(awk '$2 ~ /^v?mov(aps|apd|dqa)/ { print $2 }' <<<"$listing" | sort -u | tr '\n' ' ')
  [ -z "$aligned" ] || fail "$dll: aligned vector moves: $aligned"
  echo "$dll: AVX2 kernels; no aligned vector move"
}

# The FMA kernels are in the module, and they alone: every fused
# multiply-add of the library lies in code of the fused residual sums
# (FusedSum), so the compiler contracted nothing else.
check_fused_ops() {
  local objdump=$1 module=$2 listing outside
  listing=$("$objdump" -d --no-show-raw-insn "$module")
  grep -q 'vfmadd' <<<"$listing" || fail "$module: no FMA code"
  outside=$(awk '/^[0-9a-f]+ <.*>:$/ { fn = $2; next }
    fn ~ /calfirst|ZUXCalFirst/ && fn !~ /FusedSum/ && $2 ~ /^vf(n?m(add|sub)|maddsub|msubadd)/ { print fn }' \
    <<<"$listing" | sort -u | tr '\n' ' ')
  [ -z "$outside" ] || fail "$module: fused multiply-adds outside the fused residual sums: $outside"
  echo "$module: FMA kernels; no other fused multiply-add"
}

start=$SECONDS
install_missing

export WINEPREFIX=$work/prefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
# A detached server: otherwise the first Wine program starts one that
# outlives it, and CTest waits on it.
mkdir -p "$WINEPREFIX"
wineserver -p </dev/null >/dev/null
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
# Wine's services start with the first program and live as long as the
# server: start them here, away from CTest's pipes.
wineboot </dev/null >"$work/wineboot.log" 2>&1 || fail "wineboot"

toolchains=$root/cmake/toolchains
build build/winlinux Release -DCALFIRST_BUILD_TESTS=OFF -DCALFIRST_BUILD_TOOLS=OFF
for bits in 32 64; do
  case $bits in
    32) toolchain=$toolchains/mingw-w64-i686-posix.cmake ;;
    64) toolchain=$toolchains/mingw-w64-x86_64-posix.cmake ;;
  esac
  build "build/win$bits" Release -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_CROSSCOMPILING_EMULATOR=wine
  build "build/win$bits-debug" Debug -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCALFIRST_BUILD_TESTS=OFF -DCALFIRST_BUILD_TOOLS=OFF
done

echo "== modules"
check_module i686-w64-mingw32-objdump build/win32/ZUXCalFirstDLL.dll
check_module i686-w64-mingw32-objdump build/win32-debug/ZUXCalFirstDLLd.dll
check_module x86_64-w64-mingw32-objdump build/win64/ZUXCalFirstDLL.dll
check_module x86_64-w64-mingw32-objdump build/win64-debug/ZUXCalFirstDLLd.dll
check_vector_moves i686-w64-mingw32-objdump build/win32/ZUXCalFirstDLL.dll
check_vector_moves i686-w64-mingw32-objdump build/win32-debug/ZUXCalFirstDLLd.dll
check_vector_moves x86_64-w64-mingw32-objdump build/win64/ZUXCalFirstDLL.dll
check_vector_moves x86_64-w64-mingw32-objdump build/win64-debug/ZUXCalFirstDLLd.dll
check_module32 build/win32/ZUXCalFirstDLL.dll
check_module32 build/win32-debug/ZUXCalFirstDLLd.dll
check_fused_ops objdump build/winlinux/libZUXCalFirstDLL.so
check_fused_ops i686-w64-mingw32-objdump build/win32/ZUXCalFirstDLL.dll
check_fused_ops i686-w64-mingw32-objdump build/win32-debug/ZUXCalFirstDLLd.dll
check_fused_ops x86_64-w64-mingw32-objdump build/win64/ZUXCalFirstDLL.dll
check_fused_ops x86_64-w64-mingw32-objdump build/win64-debug/ZUXCalFirstDLLd.dll

for bits in 32 64; do
  echo "== unit tests, $bits-bit, under Wine"
  ctest --test-dir "build/win$bits" -j "$jobs" --output-on-failure
done

echo "== records"
batch=$work/batch.bin
build/winlinux/tools/wavegen/calfirst_wavegen "$batch"
build/winlinux/tools/c_host/calfirst_host build/winlinux/libZUXCalFirstDLL.so "$batch" \
  >"$work/linux.txt"
count=$(wc -l <"$work/linux.txt")
[ "$count" -ge 1000 ] || fail "only $count records"
for build_dir in build/win32 build/win32-debug build/win64 build/win64-debug; do
  dll=$(cd "$build_dir" && ls ZUXCalFirstDLL*.dll)
  # As a host ships it: the module beside the program, loaded by name.
  stage=$work/host-${build_dir#build/}
  rm -rf "$stage" && mkdir -p "$stage"
  cp "$build_dir/tools/c_host/calfirst_host.exe" "$build_dir/$dll" "$stage/"
  (cd "$stage" && wine calfirst_host.exe "$dll" ../batch.bin) >"$stage.txt" ||
    fail "host failed on $build_dir"
  if ! cmp -s "$work/linux.txt" "$stage.txt"; then
    diff "$work/linux.txt" "$stage.txt" | head -20
    fail "$build_dir/$dll: records differ from the Linux build"
  fi
  echo "$build_dir/$dll: $count records identical to Linux"
done
echo "windows.sh: passed in $((SECONDS - start)) s"
