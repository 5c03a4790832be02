#!/usr/bin/env bash
# Installs what the suite needs on Debian 12 (only what is missing), then configures and builds.
# Usage: scripts/setup.sh [--no-build]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

packages=(
  build-essential cmake ninja-build ccache pkg-config qt6-base-dev libgl-dev
  libgdal-dev gdal-bin libgeos-dev libproj-dev proj-data proj-bin libshp-dev
  libgeotiff-dev libtiff-dev libpng-dev libjpeg62-turbo-dev zlib1g-dev
  libcurl4-openssl-dev libpolyclipping-dev picojson-dev libpugixml-dev
  libzip-dev libexif-dev libsqlite3-dev libgtest-dev
  fonts-ipafont-gothic fonts-ipafont-mincho fonts-liberation2 xvfb xauth ffmpeg
  # button pictures (SVG) and the Japanese texts of Qt's own dialogs
  libqt6svg6 qt6-translations-l10n
  # fuzz targets of the image readers
  clang libclang-rt-14-dev
  # independent checkers used by the tests
  shapelib imagemagick netpbm libtiff-tools geotiff-bin libxml2-utils gpsbabel
  libimage-exiftool-perl icoutils pngcheck poppler-utils dbus-daemon
  # the download tests' local web server and its certificate
  python3 openssl
  # the symbol font of the point layers, made at build time
  python3-fonttools
  # Node.js for the npm packages that some tests compare with
  nodejs
  # a window manager for the frame's maximise and restore tests, and the X
  # client library they ask it through
  openbox libxcb1-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  # A fresh machine may have empty package lists; try without updating first.
  if ! "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"; then
    "${sudo[@]}" apt-get update
    "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
  fi
fi

# Debian's npm, unless the installed Node.js brings its own (some builds of
# it conflict with the Debian package). Tests that need it fail without it
# (two skip on a developer's machine, never where CI runs).
if ! command -v npm >/dev/null; then
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends npm \
    || echo "npm could not be installed" >&2
fi

[ "${1:-}" = "--no-build" ] && exit 0

build="$here/build"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build"
