#!/usr/bin/env bash
# Installs the build into a temporary prefix, builds the host program against
# the installed library once through pkg-config and once through
# find_package(zedracam), and runs both: each must list the simulated camera.
set -euo pipefail
build=$1 source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The host's own project (kept under another name so the test tree does not build it).
host=$work/host
mkdir "$host"
cp "$source/list_cameras.c" "$host/"
cp "$source/CMakeLists.txt.in" "$host/CMakeLists.txt"
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

fail() { echo "FAIL: $*" >&2; exit 1; }
check_lists() {
  local out
  out=$(ZEDRA_SIM=usb:5 "$1") || fail "$1 exited with $?"
  echo "$out"
  grep -q '^camera: ' <<<"$out" || fail "$1 lists no camera"
}

# The library is installed under its versioned name with the development link beside it.
libdir=$(PKG_CONFIG_PATH=$prefix/lib/pkgconfig pkg-config --variable=libdir zedracam)
[ -e "$libdir/libzedracam.so.59" ] || fail "no libzedracam.so.59 in $libdir"
soname=$(objdump -p "$libdir/libzedracam.so" | awk '$1 == "SONAME" { print $2 }')
[ "$soname" = libzedracam.so.59 ] || fail "SONAME is '$soname'"

# pkg-config, as its three lines in the README.
export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
cc -o "$work/host-pc" "$host/list_cameras.c" $(pkg-config --cflags --libs zedracam) -Wl,-rpath,"$libdir"
check_lists "$work/host-pc"

# CMake, as its three lines in the README.
cmake -S "$host" -B "$work/host-build" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_RPATH="$libdir" >/dev/null
cmake --build "$work/host-build" >/dev/null
check_lists "$work/host-build/list_cameras"

# The prefix can move: the pkg-config file and the CMake package find it from where they lie.
mv "$prefix" "$work/moved"
export PKG_CONFIG_PATH=$work/moved/lib/pkgconfig
[ "$(pkg-config --variable=libdir zedracam)" = "$work/moved/lib/pkgconfig/../../lib" ] ||
  fail "pkg-config libdir does not follow the moved prefix: $(pkg-config --variable=libdir zedracam)"
cmake -S "$host" -B "$work/host-moved" -DCMAKE_PREFIX_PATH="$work/moved" >/dev/null
grep -q "$work/moved/lib/libzedracam.so" "$work/host-moved/CMakeFiles/list_cameras.dir/link.txt" 2>/dev/null ||
  grep -rq "$work/moved/lib/libzedracam.so" "$work/host-moved" || fail "CMake package does not follow the moved prefix"
echo "PASS"
