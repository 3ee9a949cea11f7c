#!/usr/bin/env bash
# Resident memory as the store grows: orders sent through the intake in steps, the program's
# RSS after each step, the slope in KB per order (least squares), then the same data folder
# after a restart.
#
#   bench/intake_memory.sh [ORDERS] [STEPS]
#
# Defaults: 2000 orders in 5 steps. The program runs with its window (offscreen platform)
# unless KDS_BENCH_WINDOW=0.

export KDS_BENCH_WINDOW="${KDS_BENCH_WINDOW:-1}"
source "$(dirname "$0")/intake_common.sh"

ORDERS="${1:-2000}"
STEPS="${2:-5}"
SETTLE=3

rss_kb() {
    awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"
}

# The slope of "x y" lines by least squares.
slope() {
    awk '{ n++; sx += $1; sy += $2; sxx += $1 * $1; sxy += $1 * $2 }
         END { printf "%.1f", (n * sxy - sx * sy) / (n * sxx - sx * sx) }'
}

PORT="$(free_port)"
URL="http://127.0.0.1:$PORT/"
start_kds "$PORT"
pid="${PIDS[-1]}"
sleep "$SETTLE"
points="0 $(rss_kb "$pid")"
echo "0 orders: $(rss_kb "$pid") KB"
per_step=$(( ORDERS / STEPS ))
for step in $(seq 1 "$STEPS"); do
    codes="$(send_orders "$URL" "step$step" "$per_step")"
    sleep "$SETTLE"
    sent=$(( step * per_step ))
    rss="$(rss_kb "$pid")"
    points+=$'\n'"$sent $rss"
    echo "$sent orders: $rss KB (replies: $codes)"
done
live="$(slope <<<"$points")"
first_rss="$(head -n1 <<<"$points" | cut -d' ' -f2)"

kill -TERM "$pid"
wait "$pid" 2>/dev/null || true
start_kds "$PORT"
pid="${PIDS[-1]}"
sleep "$SETTLE"
restarted="$(rss_kb "$pid")"
echo "after a restart with $sent orders: $restarted KB"
echo "slope while orders arrive: $live KB per order"
echo "after a restart: $(echo "scale=1; ($restarted - $first_rss) / $sent" | bc) KB per order"
