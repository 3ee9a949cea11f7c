#!/usr/bin/env bash
# Builds the Debian package in a build folder of its own (build-package/), without the tests
# and the benchmarks, after installing what is missing. Prints the package's path.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${KDS_PACKAGE_DIR:-$here/build-package}
KDS_BUILD_DIR=$build_dir KDS_BUILD_TARGETS=all KDS_CMAKE_ARGS="-DBUILD_TESTING=OFF -DKDS_BENCH=OFF" "$here/tools/setup.sh"
(cd "$build_dir" && cpack -G DEB >/dev/null)
ls "$build_dir"/kds_*.deb
