#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, ASan + UBSan) in their own folder and runs
# every one of them for SECONDS each. The corpus grows across runs in
# $KDS_FUZZ_DIR/corpus/<target>; inputs that crash land in $KDS_FUZZ_DIR/findings/<target>/.
# Usage: tools/fuzz.sh SECONDS
set -euo pipefail

if [ $# -ne 1 ] || ! [[ $1 =~ ^[0-9]+$ ]]; then
  echo "usage: $0 SECONDS (the time each fuzz target runs)" >&2
  exit 2
fi
seconds=$1
here=$(cd "$(dirname "$0")/.." && pwd)
fuzz_dir=${KDS_FUZZ_DIR:-$here/build-fuzz}

export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(dirname "$here")}
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
if [ ! -f "$fuzz_dir/CMakeCache.txt" ]; then
  cmake -S "$here" -B "$fuzz_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DKDS_FUZZ=ON
fi
cmake --build "$fuzz_dir" --target kds_fuzz --parallel "${KDS_FUZZ_JOBS:-2}"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
status=0
found=0
for target in "$fuzz_dir"/fuzz/fuzz_*; do
  [ -x "$target" ] && [ -f "$target" ] || continue
  name=$(basename "$target")
  found=1
  corpus=$fuzz_dir/corpus/$name
  findings=$fuzz_dir/findings/$name
  mkdir -p "$corpus" "$findings"
  seeds=()
  if [ -f "$target.seeds" ]; then
    while IFS= read -r seed; do
      [ -n "$seed" ] && [ -d "$seed" ] && seeds+=("$seed")
    done < "$target.seeds"
  fi
  echo "== $name for ${seconds}s (corpus $corpus, findings $findings)"
  if ! "$target" -max_total_time="$seconds" -print_final_stats=1 \
      -artifact_prefix="$findings/" "$corpus" "${seeds[@]}"; then
    echo "== $name: FINDING, see $findings" >&2
    status=1
  fi
done
if [ "$found" -eq 0 ]; then
  echo "no fuzz targets in $fuzz_dir/fuzz" >&2
  exit 1
fi
exit $status
