#!/usr/bin/env bash
# Builds the Debian packages from the build folder and checks them as an
# installer would see them: each package's files, its declared dependencies,
# lintian's verdict, and the programs run from the unpacked packages.
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$work/out" >/dev/null) || fail "cpack failed"
shopt -s nullglob
debs=("$work"/out/*.deb)
[ ${#debs[@]} -eq 4 ] || fail "expected 4 packages, got: ${debs[*]##*/}"

deb() { local f=("$work"/out/"$1"_*.deb); [ ${#f[@]} -eq 1 ] || fail "no package $1"; echo "${f[0]}"; }
has() { # package, then paths that must be in it
  local pkg=$1; shift
  local list; list=$(dpkg-deb -c "$(deb "$pkg")" | awk '{ print $6 }')
  for p in "$@"; do grep -qx "\./usr/$p" <<<"$list" || fail "$pkg lacks /usr/$p"; done
}
has libzedracam59 lib/libzedracam.so.59 lib/libzedracam.so.59.28598 lib/libzedrasim.so lib/udev/rules.d/70-zedracam.rules \
    share/doc/libzedracam59/copyright
has libzedracam-dev lib/libzedracam.so include/zedracam.h lib/pkgconfig/zedracam.pc \
    lib/cmake/zedracam/zedracamConfig.cmake lib/cmake/zedracam/zedracamConfigVersion.cmake lib/cmake/zedracam/zedracamTargets.cmake
has zorvista bin/Zorvista lib/zorvista/libzedranam.so share/applications/zorvista.desktop \
    share/icons/hicolor/scalable/apps/zorvista.svg share/icons/hicolor/48x48/apps/zorvista.png share/zorvista/i18n/en.xml
has zedracam-tools bin/zedra-list bin/zedra-scene bin/zedra-fwpack

# Dependencies: the computed shared-library ones and the library's own package.
depends() { dpkg-deb --field "$(deb "$1")" Depends; }
for p in libzedracam59 zorvista zedracam-tools; do
  depends "$p" | grep -q 'libc6' || fail "$p declares no computed dependencies: $(depends "$p")"
done
depends libzedracam59 | grep -q 'libusb-1.0-0' || fail "libzedracam59 does not depend on libusb: $(depends libzedracam59)"
depends zorvista | grep -q 'libqt5widgets5' || fail "zorvista does not depend on Qt: $(depends zorvista)"
for p in libzedracam-dev zorvista zedracam-tools; do
  depends "$p" | grep -q 'libzedracam59 (= 59.28598)' || fail "$p does not depend on the library package"
done
dpkg-deb --ctrl-tarfile "$(deb libzedracam59)" | tar -t | grep -qx './shlibs' || fail "libzedracam59 has no shlibs file"

# lintian: no errors.
lintian --no-tag-display-limit "${debs[@]}" >"$work/lintian.txt" 2>&1 || true
cat "$work/lintian.txt"
! grep -q '^E: ' "$work/lintian.txt" || fail "lintian reports errors"

# Unpacked into an empty root, the programs find their libraries and strings.
root=$work/root
for d in "${debs[@]}"; do dpkg-deb -x "$d" "$root"; done
out=$(ZEDRA_SIM=usb:5 "$root/usr/bin/zedra-list") || fail "zedra-list from the unpacked tree exited with $?"
echo "$out"
grep -q 'id: ' <<<"$out" || fail "zedra-list from the unpacked tree lists no camera"
echo "PASS"
