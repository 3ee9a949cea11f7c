#!/usr/bin/env bash
# Medians of kds_chart_bench over several runs of each chart (Quick items, Qt Charts, an empty
# window), under the X server in $DISPLAY or a fresh Xvfb (xvfb-run).
#   bench/chart_bench.sh [BUILD_DIR] [RUNS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
runs=${2:-11}
bin=$build/bench/kds_chart_bench
[ -x "$bin" ] || { echo "build it first: cmake --build $build --target kds_chart_bench" >&2; exit 1; }
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$build" "$runs"
fi
export QT_QPA_PLATFORM=xcb
median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
for variant in none quick charts; do
  out=$(for _ in $(seq "$runs"); do "$bin" "$variant" "$here/chart"; done)
  start=$(grep -o 'start_to_frame_ms=[0-9]*' <<<"$out" | cut -d= -f2 | median)
  load=$(grep -o 'load_to_frame_ms=[0-9]*' <<<"$out" | cut -d= -f2 | median)
  settled=$(grep -o 'load_to_settled_ms=[0-9]*' <<<"$out" | cut -d= -f2 | median)
  rss=$(grep -o 'rss_kb=[0-9]*' <<<"$out" | cut -d= -f2 | median)
  echo "$variant: start to first frame ${start} ms, load to first frame ${load} ms, load to last frame ${settled} ms, resident ${rss} kB (medians of $runs)"
done
