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

PORT="$(free_port)"
start_kds "$PORT"
URL="http://127.0.0.1:$PORT/"
BENCH_DIR="$(cd "$(dirname "$0")" && pwd)"

KDS_BENCH_DIR="$BENCH_DIR" KDS_BENCH_PRELOAD="$PRELOAD" KDS_BENCH_THREADS=1 KDS_BENCH_PREFIX=pre \
    wrk -t1 -c1 -d300s -s "$BENCH_DIR/intake_preload.lua" "$URL"

DELAY=$(( CONNECTIONS * 1000 / RATE ))
echo "offered: $CONNECTIONS connections, $DELAY ms apart each (~$RATE orders/s), $DURATION"
KDS_BENCH_DELAY_MS="$DELAY" KDS_BENCH_PREFIX=run \
    wrk -t2 -c"$CONNECTIONS" -d"$DURATION" --timeout 10s -s "$BENCH_DIR/intake_orders.lua" "$URL"

# What the program holds now, read from its own order box.
curl -s -o /dev/null "$URL" && echo "store file: $(du -h "$WORK/data/orders.sqlite" | cut -f1)"
