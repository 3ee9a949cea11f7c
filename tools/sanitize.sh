#!/usr/bin/env bash
# Builds the project in its own folder with AddressSanitizer and UndefinedBehaviorSanitizer
# and runs the whole test suite there. Extra arguments go to ctest (e.g. -R order).
# The folder is $KDS_SANITIZE_DIR, build-sanitize by default. KDS_SANITIZE_TARGETS (test
# names separated by blanks) builds and runs only those, for a quick look at a few.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${KDS_SANITIZE_DIR:-$here/build-sanitize}

export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(dirname "$here")}
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
if [ ! -f "$build_dir/CMakeCache.txt" ]; then
  cmake -S "$here" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
    "-DCMAKE_CXX_FLAGS=-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined" \
    "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined"
fi
targets=()
filter=()
if [ -n "${KDS_SANITIZE_TARGETS:-}" ]; then
  read -r -a targets <<< "$KDS_SANITIZE_TARGETS"
  filter=(-R "^($(IFS='|'; echo "${targets[*]}"))\$")
  targets=(--target "${targets[@]}")
fi
cmake --build "$build_dir" --parallel "${KDS_SANITIZE_JOBS:-2}" "${targets[@]}"

# Leaks inside the system's graphics and font libraries are theirs, not ours.
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$here/tools/lsan.supp:print_suppressions=0}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_QPA_PLATFORM=offscreen
cd "$build_dir"
ctest --output-on-failure --parallel "${KDS_SANITIZE_JOBS:-2}" "${filter[@]}" "$@"
