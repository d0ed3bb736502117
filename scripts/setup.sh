#!/usr/bin/env bash
# Installs every Debian package Folivane needs to build, run and test, then configures and builds.
# Usage: scripts/setup.sh [build-dir] [extra cmake args...]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
shift || true

packages=(
  build-essential cmake ninja-build pkg-config clang-format
  qt6-base-dev qt6-tools-dev libqt6uitools6 qt6-qpa-plugins qt6-translations-l10n
  libsqlcipher-dev libfreexl-dev libzip-dev
  libmupdf-dev libmujs-dev libgumbo-dev libopenjp2-7-dev libjbig2dec0-dev
  libharfbuzz-dev libfreetype-dev libjpeg62-turbo-dev zlib1g-dev
  libcups2-dev cups cups-client cups-bsd cups-filters
  python3 python3-xlwt
  fonts-wqy-microhei xvfb xauth imagemagick xdotool
  clang libclang-rt-14-dev
  dpkg-dev desktop-file-utils appstream
  linux-perf poppler-utils # profiling the viewer, joining real drawings for its bench
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "${missing[@]}"
fi

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
cmake --build "$build" --parallel "$(nproc)"
