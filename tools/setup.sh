#!/usr/bin/env bash
# Installs what the build, the program and the tests need on Debian 12, then
# configures and builds. Quick when everything is already there.
# KDS_BUILD_DIR picks the build folder (build/); KDS_CMAKE_ARGS adds options to its first
# configuration (tools/package.sh turns the tests off that way). It builds the display and the
# POS simulator (what the first command and the demo start); KDS_BUILD_TARGETS=all builds
# everything, as tools/run-tests.sh does before it runs the tests.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${KDS_BUILD_DIR:-$here/build}

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-declarative-dev-tools
  qt6-httpserver-dev qt6-websockets-dev qt6-multimedia-dev qt6-svg-dev qt6-5compat-dev
  libqt6sql6-sqlite libqt6svg6 libqt6opengl6-dev libgl-dev
  qml6-module-qtqml qml6-module-qtqml-workerscript qml6-module-qtquick
  qml6-module-qtquick-controls qml6-module-qtquick-templates qml6-module-qtquick-layouts
  qml6-module-qtquick-window qml6-module-qtquick-dialogs qml6-module-qtqml-models
  qml6-module-qt5compat-graphicaleffects qml6-module-qtmultimedia qml6-module-qttest
  qml6-module-qt-labs-settings qml6-module-qtquick-shapes
  libbenchmark-dev sqlite3 xvfb xauth dbus-x11 fonts-dejavu-core
  dpkg-dev file ccache libsimdjson-dev libsqlite3-dev libx11-dev libxss-dev libxext-dev x11-xserver-utils
  clang libclang-rt-14-dev
  librapidcheck-dev
  libqrencode-dev zbar-tools chromium chromium-driver xdotool python3
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi

if [ ! -f "$build_dir/CMakeCache.txt" ]; then
  # ccache lets a clean clone (and CI) reuse what an earlier build compiled.
  # shellcheck disable=SC2086 # KDS_CMAKE_ARGS holds several options
  cmake -S "$here" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER_LAUNCHER=ccache ${KDS_CMAKE_ARGS:-}
fi
# Paths below the repository's parent are hashed relative, so another clone of it hits too.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(dirname "$here")}
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
# shellcheck disable=SC2086 # KDS_BUILD_TARGETS holds several targets
cmake --build "$build_dir" --parallel "$(nproc)" --target ${KDS_BUILD_TARGETS:-kds kds-pos-sim}
