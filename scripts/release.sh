#!/usr/bin/env bash
# Release packages, made by CPack: from a clean clone of HEAD the source
# archive ZUXCalFirst-<version>-source.tar.gz, and from that archive,
# unpacked, built and tested offline,
#   libzuxcalfirst_<version>_<arch>.deb, calfirst_<version>_<arch>.deb and
#   python3-calfirst_<version>_<arch>.deb,
#   ZUXCalFirst-<version>-win32.zip and -win64.zip (Release and Debug modules),
# and, packed by Debian's nuget, ZUXCalFirst.<version>.nupkg: the .NET
# binding built by Debian's mono with the modules of the zips, the .deb and
# an aarch64 cross build.
# Each is checked: the source archive holds exactly the tracked files and
# passes the tests without a network; the zips hold exactly the listed
# files, every module exports ZUXCalFirst alone and carries the version; the
# .deb files declare their dependencies and files, unpack, and a C program
# built against the unpacked header and pkg-config file runs, as do the
# unpacked tool (without LD_LIBRARY_PATH) and the README's Python example
# with the unpacked package; the NuGet package holds the listed files, and a
# fresh mono project installs it from a folder feed and prints the records
# of a generated batch as the C host does, byte for byte. The packages end
# up in build/release/packages/.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh
root=$PWD
work=$root/build/release
start=$SECONDS

timings=()
phase() {  # name, then the command
  local name=$1 begin=$SECONDS
  shift
  echo "== $name"
  "$@"
  timings+=("$name: $((SECONDS - begin)) s")
}

install_missing() {
  bash scripts/install-deps.sh
  require ninja=ninja-build dpkg-shlibdeps=dpkg-dev file=file ip=iproute2 \
    i686-w64-mingw32-g++-posix=g++-mingw-w64-i686-posix \
    x86_64-w64-mingw32-g++-posix=g++-mingw-w64-x86-64-posix \
    aarch64-linux-gnu-g++=g++-aarch64-linux-gnu \
    mono=mono-runtime mcs=mono-mcs xbuild=mono-xbuild nuget=nuget \
    /usr/lib/mono/4.7.2-api/mscorlib.dll=mono-devel
}

cpack_in() {  # DIR, then cpack arguments
  local dir=$1
  shift
  (cd "$dir" && cpack "$@") >"$dir.cpack.log" 2>&1 || { cat "$dir.cpack.log"; fail "cpack in $dir"; }
}

clone() {
  rm -rf "$work"
  mkdir -p "$work/packages"
  [ -z "$(git status --porcelain --untracked-files=no)" ] ||
    echo "release.sh: uncommitted changes are left out: packages are made from HEAD"
  git clone -q "$root" "$src"
  git -C "$src" checkout -q --detach "$(git rev-parse HEAD)"
}

# The source archive, from a tree configured for nothing else.
make_source() {
  cmake -S "$src" -B "$work/source" -DCALFIRST_BUILD_TESTS=OFF -DCALFIRST_BUILD_TOOLS=OFF \
    >"$work/source.configure.log" 2>&1 || { cat "$work/source.configure.log"; fail "configure $work/source"; }
  cpack_in "$work/source" --config CPackSourceConfig.cmake
  cp "$work"/source/packages/*.tar.gz* "$work/packages/"
}

# The archive holds the tracked files; unpacked, it builds and passes the
# tests offline: in a network namespace of its own with loopback alone,
# which the review server's tests use. As the Debian packages are installed
# already, npm takes the review page's packages from its cache.
test_source() {
  local archive offline=()
  archive=$work/packages/ZUXCalFirst-$version-source.tar.gz
  [ -f "$archive" ] || fail "missing $(basename "$archive")"
  same_files "$(basename "$archive")" "$(git -C "$src" ls-files | LC_ALL=C sort)" "$(archive_files "$archive")"
  mkdir -p "$work/unpacked"
  (cd "$work/unpacked" && cmake -E tar xf "$archive")
  if unshare -n true 2>/dev/null; then
    offline=(unshare -n sh -c 'ip link set lo up && exec "$@"' offline)
  else
    echo "release.sh: cannot cut the network here (needs root); building the source archive online"
  fi
  (cd "$source" && BUILD_DIR=build/test npm_config_offline=true "${offline[@]}" bash scripts/test.sh) \
    >"$work/unpacked.log" 2>&1 ||
    { tail -50 "$work/unpacked.log"; fail "the source archive does not build and pass its tests"; }
  grep -E "tests passed|tests failed|[0-9]+ passed" "$work/unpacked.log"
  echo "$(basename "$archive"): the tracked files; builds and passes the tests${offline:+ offline}"
}

# The .deb packages hold the module and tool just tested, installed under
# /usr.
build_debs() {
  local tree=$source/build/test
  cmake -S "$source" -B "$tree" -DCMAKE_INSTALL_PREFIX=/usr >"$work/deb.configure.log" 2>&1 ||
    { cat "$work/deb.configure.log"; fail "configure $tree"; }
  cpack_in "$tree" -G DEB
  cp "$tree"/packages/*.deb* "$work/packages/"
}

build_windows() {
  local bits toolchain
  for bits in 32 64; do
    case $bits in
      32) toolchain=mingw-w64-i686-posix.cmake ;;
      64) toolchain=mingw-w64-x86_64-posix.cmake ;;
    esac
    # One tree builds both configurations, for CPack to pack together.
    (cd "$source" && build "$work/win$bits" -G "Ninja Multi-Config" -DCMAKE_CONFIGURATION_TYPES="Release;Debug" \
      -DCMAKE_CROSS_CONFIGS=all -DCMAKE_DEFAULT_CONFIGS=all -DCALFIRST_BUILD_TESTS=OFF \
      -DCALFIRST_BUILD_TOOLS=OFF -DCMAKE_TOOLCHAIN_FILE="$source/cmake/toolchains/$toolchain")
    cpack_in "$work/win$bits" -C "Release;Debug"
    cp "$work/win$bits"/packages/*.zip* "$work/packages/"
  done
}

# The aarch64 module for the NuGet package: the library alone, cross-built.
build_arm64() {
  local dir=$work/arm64
  cmake -S "$source" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCALFIRST_WERROR=ON \
    -DCALFIRST_BUILD_TESTS=OFF -DCALFIRST_BUILD_TOOLS=OFF \
    -DCMAKE_TOOLCHAIN_FILE="$source/cmake/toolchains/aarch64-linux-gnu.cmake" >"$dir.configure.log" 2>&1 ||
    { cat "$dir.configure.log"; fail "configure $dir"; }
  cmake --build "$dir" --target ZUXCalFirstDLL >"$dir.build.log" 2>&1 || { tail -50 "$dir.build.log"; fail "build $dir"; }
}

# The NuGet package, laid out from the packages just made: the Release
# modules of the zips, the .deb's module, the stripped aarch64 one, and the
# binding built against mono's .NET Framework 4.7.2 reference assemblies.
make_nuget() {
  local layout=$work/nuget api=/usr/lib/mono/4.7.2-api bits
  rm -rf "$layout"
  mkdir -p "$layout/lib/net472" "$layout"/runtimes/{win-x86,win-x64,linux-x64,linux-arm64}/native "$layout/unpacked"
  for bits in 32 64; do
    (cd "$layout/unpacked" && cmake -E tar xf "$work/packages/ZUXCalFirst-$version-win$bits.zip")
  done
  cp "$layout/unpacked/ZUXCalFirst-$version-win32/bin/ZUXCalFirstDLL.dll" "$layout/runtimes/win-x86/native/"
  cp "$layout/unpacked/ZUXCalFirst-$version-win64/bin/ZUXCalFirstDLL.dll" "$layout/runtimes/win-x64/native/"
  dpkg -x "$work/packages/libzuxcalfirst_${version}_$(dpkg --print-architecture).deb" "$layout/unpacked/deb"
  cp "$layout/unpacked/deb/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/libZUXCalFirstDLL.so.$version" \
    "$layout/runtimes/linux-x64/native/libZUXCalFirstDLL.so"
  aarch64-linux-gnu-strip -o "$layout/runtimes/linux-arm64/native/libZUXCalFirstDLL.so" \
    "$work/arm64/libZUXCalFirstDLL.so.$version"
  cp "$source/bindings/dotnet/nuget/ZUXCalFirst.targets" "$layout/"
  cp "$source/LICENSE" "$layout/LICENSE.txt"
  printf '[assembly: System.Reflection.%s]\n' "AssemblyVersion(\"$version.0\")" \
    "AssemblyInformationalVersion(\"$version\")" 'AssemblyProduct("ZUXCalFirst")' >"$layout/AssemblyInfo.cs"
  # The XML documentation covers what the header does not.
  mcs -nologo -warnaserror -nowarn:1591 -target:library -d:CALFIRST_NO_SPAN -nostdlib \
    -r:"$api/mscorlib.dll" -r:"$api/System.dll" -r:"$api/Facades/System.Runtime.InteropServices.RuntimeInformation.dll" \
    -doc:"$layout/lib/net472/ZUXCalFirst.Net.xml" -out:"$layout/lib/net472/ZUXCalFirst.Net.dll" \
    "$source/bindings/dotnet/CalFirst.cs" "$layout/AssemblyInfo.cs" >"$layout.mcs.log" 2>&1 ||
    { cat "$layout.mcs.log"; fail "the binding does not build for .NET Framework 4.7.2"; }
  # nuget keeps its cache and settings under HOME: a scratch one.
  HOME=$layout/home nuget pack "$source/bindings/dotnet/nuget/ZUXCalFirst.nuspec" -BasePath "$layout" \
    -OutputDirectory "$work/packages" -Properties "version=$version;description=$description" \
    -NoPackageAnalysis -NonInteractive >"$layout.pack.log" 2>&1 || { cat "$layout.pack.log"; fail "nuget pack"; }
  (cd "$work/packages" && sha256sum "ZUXCalFirst.$version.nupkg" >"ZUXCalFirst.$version.nupkg.sha256")
}

# A value of the project (version, description) as CMake gave it to CPack.
cpack_value() {
  sed -n "s/^set($1 \"\(.*\)\")\$/\1/p" "$work/source/CPackConfig.cmake"
}

# The files of an archive, without its top folder, sorted.
archive_files() {
  cmake -E tar tf "$1" | grep -v '/$' | sed 's|^[^/]*/||' | LC_ALL=C sort
}

same_files() {  # what, expected list, actual list
  if [ "$2" != "$3" ]; then
    diff <(echo "$2") <(echo "$3") | head -40 || true
    fail "$1: files differ from the list (< expected, > found)"
  fi
}

check_zip() {
  local bits=$1 zip dir objdump windres format dll exports resource module heading line
  zip=$work/packages/ZUXCalFirst-$version-win$bits.zip
  [ -f "$zip" ] || fail "missing $(basename "$zip")"
  case $bits in
    32) objdump=i686-w64-mingw32-objdump windres=i686-w64-mingw32-windres format=pei-i386 ;;
    64) objdump=x86_64-w64-mingw32-objdump windres=x86_64-w64-mingw32-windres format=pei-x86-64 ;;
  esac
  same_files "$(basename "$zip")" "$(LC_ALL=C sort <<EOF
LICENSE.txt
README.txt
bin/ZUXCalFirstDLL.dll
bindings/dotnet/CalFirst.cs
bin/ZUXCalFirstDLLd.dll
include/calfirst.h
lib/ZUXCalFirstDLL.def
lib/cmake/ZUXCalFirst/ZUXCalFirstConfig.cmake
lib/cmake/ZUXCalFirst/ZUXCalFirstConfigVersion.cmake
lib/cmake/ZUXCalFirst/ZUXCalFirstTargets-debug.cmake
lib/cmake/ZUXCalFirst/ZUXCalFirstTargets-release.cmake
lib/cmake/ZUXCalFirst/ZUXCalFirstTargets.cmake
lib/libZUXCalFirstDLL.dll.a
lib/libZUXCalFirstDLLd.dll.a
lib/pkgconfig/zuxcalfirst.pc
EOF
)" "$(archive_files "$zip")"
  dir=$work/check/win$bits
  mkdir -p "$dir"
  (cd "$dir" && cmake -E tar xf "$zip")
  dir=$dir/ZUXCalFirst-$version-win$bits
  for heading in "## Windows DLL" "## .NET"; do
    grep -qxF "$heading" "$dir/README.txt" || fail "$(basename "$zip"): README.txt lacks \"$heading\""
  done
  for dll in ZUXCalFirstDLL.dll ZUXCalFirstDLLd.dll; do
    grep -q "file format $format" <<<"$("$objdump" -f "$dir/bin/$dll")" || fail "win$bits/$dll: not $format"
    exports=$("$objdump" -p "$dir/bin/$dll" |
      awk '/^\[Ordinal\/Name Pointer\] Table/ { t = 1; next } t && /^\t\[/ { print $NF; next } { t = 0 }')
    [ "$exports" = ZUXCalFirst ] || fail "win$bits/$dll exports: ${exports:-nothing}"
    resource=$("$windres" -i "$dir/bin/$dll" -O rc)
    for line in "FILEVERSION ${version//./, }, 0" "VALUE \"FileVersion\", \"$version\"" \
                'VALUE "ProductName", "ZUXCalFirst"' "VALUE \"OriginalFilename\", \"$dll\"" \
                "VALUE \"FileDescription\", \"$description\""; do
      grep -qF "$line" <<<"$resource" || { echo "$resource"; fail "win$bits/$dll: no $line in the version resource"; }
    done
  done
  # A MinGW host links either import library with the header as shipped,
  # and then loads the module of that name.
  for module in ZUXCalFirstDLL ZUXCalFirstDLLd; do
    "${objdump%objdump}gcc-posix" -std=c11 -Wall -Wextra -Werror "$source/tests/package/consumer.c" \
      -I"$dir/include" -L"$dir/lib" -l"$module" -o "$dir/consumer-$module.exe" ||
      fail "win$bits: a program does not link against lib$module.dll.a"
    grep -qxF "DLL Name: $module.dll" <<<"$("$objdump" -p "$dir/consumer-$module.exe" | sed 's/^\s*//')" ||
      fail "win$bits: lib$module.dll.a does not name $module.dll"
  done
  echo "$(basename "$zip"): listed files; both modules export ZUXCalFirst alone, version $version; import libraries link"
}

# The NuGet package holds the listed files, each module of its platform; a
# fresh mono project installs it from a folder feed, builds with xbuild and
# prints the records of a generated batch as the C host does. The targets
# file gives a Windows build the DLL of its platform.
check_nuget() {
  local nupkg=$work/packages/ZUXCalFirst.$version.nupkg dir=$work/check/nuget tree=$source/build/test
  local project rid entry file pattern case property format
  [ -f "$nupkg" ] || fail "missing $(basename "$nupkg")"
  # NuGet names the package's core properties at random.
  same_files "$(basename "$nupkg")" "$(LC_ALL=C sort <<EOF
LICENSE.txt
ZUXCalFirst.nuspec
[Content_Types].xml
_rels/.rels
build/net472/ZUXCalFirst.targets
lib/net472/ZUXCalFirst.Net.dll
lib/net472/ZUXCalFirst.Net.xml
package/services/metadata/core-properties/*.psmdcp
runtimes/linux-arm64/native/libZUXCalFirstDLL.so
runtimes/linux-x64/native/libZUXCalFirstDLL.so
runtimes/win-x64/native/ZUXCalFirstDLL.dll
runtimes/win-x86/native/ZUXCalFirstDLL.dll
EOF
)" "$(cmake -E tar tf "$nupkg" | sed 's|^\(package/services/metadata/core-properties/\)[^/]*\.psmdcp$|\1*.psmdcp|' |
      LC_ALL=C sort)"
  rm -rf "$dir"
  mkdir -p "$dir/unpacked"
  (cd "$dir/unpacked" && cmake -E tar xf "$nupkg")
  grep -qF "<version>$version</version>" "$dir/unpacked/ZUXCalFirst.nuspec" || fail "the .nupkg is not version $version"
  for entry in "win-x86/native/ZUXCalFirstDLL.dll:^PE32 executable \(DLL\).* Intel 80386" \
               "win-x64/native/ZUXCalFirstDLL.dll:^PE32\+ executable \(DLL\).* x86-64" \
               "linux-x64/native/libZUXCalFirstDLL.so:^ELF 64-bit LSB shared object, x86-64" \
               "linux-arm64/native/libZUXCalFirstDLL.so:^ELF 64-bit LSB shared object, ARM aarch64"; do
    file=$dir/unpacked/runtimes/${entry%%:*} pattern=${entry#*:}
    grep -qE "$pattern" <<<"$(file -b "$file")" || fail "runtimes/${entry%%:*}: $(file -b "$file")"
  done

  # The project as a packages.config project is after nuget install.
  project=$dir/project
  mkdir -p "$project"
  cp "$source/bindings/dotnet/tests/CalFirstTests.cs" "$project/"
  cat >"$project/CalFirstTests.csproj" <<EOF
<?xml version="1.0" encoding="utf-8"?>
<Project ToolsVersion="4.0" DefaultTargets="Build" xmlns="http://schemas.microsoft.com/developer/msbuild/2003">
  <PropertyGroup>
    <OutputType>Exe</OutputType>
    <AssemblyName>CalFirstTests</AssemblyName>
    <TargetFrameworkVersion>v4.7.2</TargetFrameworkVersion>
    <Configuration>Release</Configuration>
    <OutputPath>bin</OutputPath>
    <DefineConstants>CALFIRST_NO_SPAN</DefineConstants>
    <TreatWarningsAsErrors>true</TreatWarningsAsErrors>
  </PropertyGroup>
  <ItemGroup>
    <Reference Include="System" />
    <Reference Include="ZUXCalFirst.Net">
      <HintPath>packages\\ZUXCalFirst.$version\\lib\\net472\\ZUXCalFirst.Net.dll</HintPath>
    </Reference>
    <Compile Include="CalFirstTests.cs" />
  </ItemGroup>
  <Import Project="\$(MSBuildToolsPath)\\Microsoft.CSharp.targets" />
  <Import Project="packages\\ZUXCalFirst.$version\\build\\net472\\ZUXCalFirst.targets" />
</Project>
EOF
  (cd "$project" && HOME=$dir/home nuget install ZUXCalFirst -Version "$version" -Source "$work/packages" \
    -OutputDirectory packages -NoCache -NonInteractive) >"$dir/install.log" 2>&1 ||
    { cat "$dir/install.log"; fail "nuget install from the folder feed"; }
  (cd "$project" && HOME=$dir/home xbuild /nologo /verbosity:minimal CalFirstTests.csproj) >"$dir/build.log" 2>&1 ||
    { cat "$dir/build.log"; fail "xbuild of the project that uses the package"; }
  "$tree/tools/wavegen/calfirst_wavegen" "$dir/batch.bin" >/dev/null
  "$tree/tools/c_host/calfirst_host" "$tree/libZUXCalFirstDLL.so" "$dir/batch.bin" >"$dir/c.txt"
  (cd / && env -u LD_LIBRARY_PATH -u MONO_PATH mono "$project/bin/CalFirstTests.exe" \
    "$source/include/calfirst.h" "$dir/batch.bin") >"$dir/nuget.txt" 2>"$dir/nuget.log" ||
    { cat "$dir/nuget.log"; fail "the project that uses the package failed"; }
  case $(dpkg --print-architecture) in
    amd64) rid=linux-x64 ;;
    arm64) rid=linux-arm64 ;;
  esac
  grep -qxF "module: $project/bin/runtimes/$rid/native/libZUXCalFirstDLL.so" "$dir/nuget.log" ||
    { cat "$dir/nuget.log"; fail "the binding did not take the package's $rid module"; }
  same_records "$dir/c.txt" "$dir/nuget.txt" "NuGet package in a fresh mono project"

  # A Windows build of the same project: the DLL of its platform beside it.
  for case in "PlatformTarget=x86:Intel 80386" "PlatformTarget=x64:x86-64" \
              "Prefer32Bit=true:Intel 80386" "PlatformTarget=AnyCPU:x86-64"; do
    property=${case%%:*} format=${case#*:}
    rm -rf "$project/obj" "$project/win"
    (cd "$project" && HOME=$dir/home xbuild /nologo /verbosity:quiet /p:OS=Windows_NT /p:"$property" \
      /p:OutputPath=win/ CalFirstTests.csproj) >"$dir/windows.log" 2>&1 ||
      { cat "$dir/windows.log"; fail "xbuild for Windows, $property"; }
    grep -qF "$format" <<<"$(file -b "$project/win/ZUXCalFirstDLL.dll")" ||
      fail "a Windows build with $property gets $(file -b "$project/win/ZUXCalFirstDLL.dll")"
  done
  echo "$(basename "$nupkg"): listed files, modules of their platforms; a fresh mono project installs it from a folder feed and matches the C host; Windows builds get the DLL of their platform"
}

check_zips() {
  check_zip 32
  check_zip 64
}

check_debs() {
  local arch multiarch library tool python dir depends needed package flags include runpath
  local dist_packages extension file
  arch=$(dpkg --print-architecture)
  multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
  library=$work/packages/libzuxcalfirst_${version}_$arch.deb
  tool=$work/packages/calfirst_${version}_$arch.deb
  python=$work/packages/python3-calfirst_${version}_$arch.deb
  for deb in "$library" "$tool" "$python"; do
    [ -f "$deb" ] || fail "missing $(basename "$deb")"
  done
  deb_files() { dpkg-deb --contents "$1" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\./||' | LC_ALL=C sort; }
  same_files "$(basename "$library")" "$(LC_ALL=C sort <<EOF
usr/include/calfirst.h
usr/lib/$multiarch/cmake/ZUXCalFirst/ZUXCalFirstConfig.cmake
usr/lib/$multiarch/cmake/ZUXCalFirst/ZUXCalFirstConfigVersion.cmake
usr/lib/$multiarch/cmake/ZUXCalFirst/ZUXCalFirstTargets-release.cmake
usr/lib/$multiarch/cmake/ZUXCalFirst/ZUXCalFirstTargets.cmake
usr/lib/$multiarch/libZUXCalFirstDLL.so
usr/lib/$multiarch/libZUXCalFirstDLL.so.1
usr/lib/$multiarch/libZUXCalFirstDLL.so.${version}
usr/lib/$multiarch/pkgconfig/zuxcalfirst.pc
usr/share/doc/libzuxcalfirst/copyright
EOF
)" "$(deb_files "$library")"
  same_files "$(basename "$tool")" "usr/bin/calfirst
usr/share/doc/calfirst/copyright
usr/share/man/man1/calfirst.1" "$(deb_files "$tool")"
  dist_packages=usr/lib/python3/dist-packages
  extension=$(/usr/bin/python3 -c 'import sysconfig; print(sysconfig.get_config_var("EXT_SUFFIX"))')
  same_files "$(basename "$python")" "$( (
    for file in "$source"/python/calfirst/*.py "$source/python/calfirst/py.typed"; do
      echo "$dist_packages/calfirst/$(basename "$file")"
    done
    echo "$dist_packages/calfirst/_calfirst$extension"
    printf "$dist_packages/calfirst-$version.dist-info/%s\n" INSTALLER METADATA top_level.txt
    echo usr/share/doc/python3-calfirst/copyright) | LC_ALL=C sort)" "$(deb_files "$python")"
  for deb in "$library" "$tool" "$python"; do
    [ "$(dpkg-deb --field "$deb" Version)" = "$version" ] || fail "$(basename "$deb"): version"
    dpkg-deb --info "$deb" >/dev/null
  done

  dir=$work/check/deb
  mkdir -p "$dir"
  dpkg -x "$library" "$dir"
  dpkg -x "$tool" "$dir"
  dpkg -x "$python" "$dir"
  # Every library the tool links is declared, by the package that holds it.
  depends=$(dpkg-deb --field "$tool" Depends)
  grep -qF "libzuxcalfirst (= $version)" <<<"$depends" ||
    fail "calfirst does not depend on libzuxcalfirst $version: $depends"
  needed=$(readelf -d "$dir/usr/bin/calfirst" | awk '/NEEDED/ { gsub(/[][]/, "", $5); print $5 }')
  for lib in $needed; do
    [ "$lib" = libZUXCalFirstDLL.so.1 ] && continue
    package=$(dpkg -S "*/$multiarch/$lib" 2>/dev/null | awk -F: 'NR == 1 { print $1 }' || true)
    [ -n "$package" ] || fail "calfirst links $lib, which no installed package holds"
    awk -v RS='[,|]' '{ print $1 }' <<<"$depends" | grep -xF "$package" >/dev/null ||
      fail "calfirst links $lib of $package, which it does not declare: $depends"
  done
  echo "$(basename "$tool") links $(wc -w <<<"$needed") libraries, depends on: $depends"
  # man calfirst: the page the package installs reads as one, both commands in it.
  require man=man-db
  man -l "$dir/usr/share/man/man1/calfirst.1" 2>/dev/null | grep -q "CALFIRST REVIEW" ||
    fail "the calfirst package's manual page does not read: man -l usr/share/man/man1/calfirst.1"
  depends=$(dpkg-deb --field "$python" Depends)
  for package in "libzuxcalfirst (= $version)" python3-numpy python3-pandas \
                 "python3 (>= $(/usr/bin/python3 -c 'import sys; print("%d.%d" % sys.version_info[:2])'))"; do
    grep -qF "$package" <<<"$depends" || fail "python3-calfirst does not depend on $package: $depends"
  done
  echo "$(basename "$python") depends on: $depends"
  # apt resolves the packages together, as the README installs them.
  apt-get install --simulate -q "$library" "$tool" "$python" >"$dir.apt.log" 2>&1 ||
    { cat "$dir.apt.log"; fail "apt cannot install the three packages"; }

  # Built against the unpacked package alone: the pkg-config file finds
  # the header and module where they were unpacked.
  flags=$(PKG_CONFIG_PATH="$dir/usr/lib/$multiarch/pkgconfig" pkg-config --cflags --libs zuxcalfirst)
  include=$(PKG_CONFIG_PATH="$dir/usr/lib/$multiarch/pkgconfig" pkg-config --variable=includedir zuxcalfirst)
  [ "$(realpath -m "$include")" = "$dir/usr/include" ] || fail "pkg-config points elsewhere: $flags"
  # shellcheck disable=SC2086
  cc -std=c11 -Wall -Wextra -Werror "$source/tests/package/consumer.c" $flags -lm -o "$dir/consumer" ||
    fail "a program does not build against the unpacked library package"
  LD_LIBRARY_PATH="$dir/usr/lib/$multiarch" "$dir/consumer" || fail "the program built against the package failed"
  # The tool would find a module it links in its own prefix (today it
  # carries the analysis itself and links none).
  runpath=$(readelf -d "$dir/usr/bin/calfirst" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]$/\1/p')
  [ "$runpath" = "\$ORIGIN/../lib/$multiarch" ] || fail "calfirst's run path is ${runpath:-missing}"
  [ "$(env -u LD_LIBRARY_PATH "$dir/usr/bin/calfirst" --version)" = "calfirst $version" ] ||
    fail "calfirst --version is not $version"
  ! grep "not found" <<<"$(env -u LD_LIBRARY_PATH ldd "$dir/usr/bin/calfirst")" ||
    fail "the unpacked calfirst misses libraries"
  # Where calfirst offers its review, the page must be built in.
  if grep -qw review <<<"$("$dir/usr/bin/calfirst" --help)"; then
    grep -qaF "<title>calfirst review</title>" "$dir/usr/bin/calfirst" ||
      fail "calfirst is packaged without its review page"
  fi
  env -u LD_LIBRARY_PATH "$dir/usr/bin/calfirst" -q --format csv "$source/samples" >"$dir/samples.csv" ||
    fail "the unpacked calfirst failed on the samples"

  # Debian's python3 with the unpacked package first on its path: calfirst
  # comes from it, with its version, and the README's example runs.
  (cd "$source" && PYTHONPATH=$dir/$dist_packages /usr/bin/python3 -s -c '
import importlib.metadata, sys, calfirst
assert calfirst.__file__.startswith(sys.argv[1]), calfirst.__file__
assert calfirst.__version__ == importlib.metadata.version("calfirst") == sys.argv[2], calfirst.__version__
' "$dir/" "$version" && PYTHONPATH=$dir/$dist_packages /usr/bin/python3 -s python/examples/first_arrivals.py \
    "$dir/first_arrivals.png") >"$dir.python.log" 2>&1 || { cat "$dir.python.log"; fail "import calfirst from the unpacked package"; }
  [ -s "$dir/first_arrivals.png" ] || fail "the Python example drew nothing"
  echo "deb: files and dependencies declared; unpacked, a C program built with pkg-config runs, calfirst $version runs without LD_LIBRARY_PATH, and the Python example runs"
}

src=$work/src
phase "set-up" install_missing
phase "clean clone" clone
phase "source archive" make_source
version=$(cpack_value CPACK_PACKAGE_VERSION)
description=$(cpack_value CPACK_PACKAGE_DESCRIPTION_SUMMARY)
[ -n "$version" ] || fail "no version in CPackConfig.cmake"
[ -n "$description" ] || fail "no description in CPackConfig.cmake"
# Every binary package is built from the unpacked source archive.
source=$work/unpacked/ZUXCalFirst-$version-source
phase "source archive: offline build and tests" test_source
phase ".deb packages" build_debs
phase "Windows builds and zips" build_windows
phase "aarch64 module" build_arm64
phase "NuGet package" make_nuget
echo "== packages, version $version"
(cd "$work/packages" && ls -l)
count=$(find "$work/packages" -type f ! -name '*.sha256' | wc -l)
[ "$count" -eq 7 ] || fail "expected seven packages, found $count"
(cd "$work/packages" && sha256sum --quiet -c ./*.sha256) || fail "checksums"
phase "zips" check_zips
phase "deb" check_debs
phase "NuGet" check_nuget
printf '%s\n' "${timings[@]}"
echo "release.sh: passed in $((SECONDS - start)) s; packages in ${work#"$root"/}/packages"
