#!/usr/bin/env bash
# Installs the Debian packages the build, the application and the tests need.
# Idempotent: apt is only asked when something is missing. "deps.sh fuzz"
# adds what scripts/fuzz.sh needs (Clang and its libFuzzer runtime).
set -euo pipefail
packages=(
  cmake ninja-build ccache g++ pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libboost-dev libbz2-dev zlib1g-dev libminizip-dev libssl-dev
  libtiff-dev libjpeg62-turbo-dev libudev-dev libpng-dev
  qtbase5-dev libqt5svg5-dev qt5-image-formats-plugins
  libopencv-core-dev libopencv-imgproc-dev libopencv-features2d-dev
  libopencv-video-dev libopencv-videoio-dev libopencv-imgcodecs-dev opencv-doc
  libexiv2-dev exiv2 libcfitsio-dev
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev
  xvfb xauth
  libusb-1.0-0-dev umockdev libumockdev-dev
  dpkg-dev file lintian
)
if [ "${1:-}" = fuzz ]; then
  packages+=(clang-14 libclang-rt-14-dev)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
