#!/usr/bin/env bash
# Builds what tools/setup.sh left out (the tests and the benchmarks) in its build tree, then
# runs every test. Arguments go to CTest.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${KDS_BUILD_DIR:-$here/build}
if [ ! -f "$build_dir/CMakeCache.txt" ]; then
    echo "run-tests.sh: $build_dir is not configured; run tools/setup.sh first" >&2
    exit 1
fi
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(dirname "$here")}
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
cmake --build "$build_dir" --parallel "$(nproc)"
export QT_QPA_PLATFORM=offscreen
cd "$build_dir"
ctest --output-on-failure --parallel "$(nproc)" "$@"
