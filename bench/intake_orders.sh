#!/usr/bin/env bash
# "order" POSTs at a steady rate against the intake server with orders already in the store:
# latency percentiles and failures. Every success reply waits for the order's save to reach
# the disk.
#
#   bench/intake_orders.sh [RATE] [DURATION] [PRELOAD]
#
# Defaults: 500 orders/s for 10 s after 1000 orders. The rate is offered as 50 connections,
# each waiting 50 * 1000 / RATE ms between its requests.

source "$(dirname "$0")/intake_common.sh"

RATE="${1:-500}"
DURATION="${2:-10s}"
PRELOAD="${3:-1000}"
CONNECTIONS=50
BENCH_DIR="$(cd "$(dirname "$0")" && pwd)"
TEMPLATE="$BENCH_DIR/intake_order_template.json"

PORT="$(free_port)"
start_kds "$PORT"
URL="http://127.0.0.1:$PORT/"

# The store's starting orders: PRELOAD distinct receipts, 20 at a time.
mkdir -p "$WORK/preload"
: >"$WORK/preload.conf"
for i in $(seq 1 "$PRELOAD"); do
    sed -e "s/CID/pre-$i/g" -e "s/STATION1/Grill/; s/STATION2/Bar/" "$TEMPLATE" >"$WORK/preload/$i.json"
    [ "$i" -gt 1 ] && echo next >>"$WORK/preload.conf"
    printf 'url = "%s"\ndata-binary = "@%s"\nheader = "Content-Type: application/json"\noutput = "/dev/null"\nwrite-out = "%%{http_code}\\n"\nmax-time = 60\n' \
        "$URL" "$WORK/preload/$i.json" >>"$WORK/preload.conf"
done
start=$(date +%s.%N)
codes="$(curl -s --no-progress-meter --parallel --parallel-max 20 -K "$WORK/preload.conf" | sort | uniq -c | tr '\n' ' ')"
echo "preloaded $PRELOAD orders in $(echo "$(date +%s.%N) - $start" | bc) s; replies: $codes"

DELAY=$(( CONNECTIONS * 1000 / RATE ))
echo "offered: $CONNECTIONS connections, $DELAY ms apart each (~$RATE orders/s), $DURATION"
KDS_BENCH_DELAY_MS="$DELAY" KDS_BENCH_PREFIX=run KDS_BENCH_TEMPLATE="$TEMPLATE" \
    wrk -t2 -c"$CONNECTIONS" -d"$DURATION" --timeout 10s -s "$BENCH_DIR/intake_orders.lua" "$URL"
