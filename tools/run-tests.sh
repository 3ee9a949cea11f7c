#!/usr/bin/env bash
# Runs every test of an already built tree (tools/setup.sh builds it).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${KDS_BUILD_DIR:-$here/build}
export QT_QPA_PLATFORM=offscreen
cd "$build_dir"
ctest --output-on-failure --parallel "$(nproc)" "$@"
