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

start=$(date +%s.%N)
codes="$(send_orders "$URL" pre "$PRELOAD")"
echo "preloaded $PRELOAD orders in $(echo "$(date +%s.%N) - $start" | bc) s; replies: $codes"

DELAY=$(( CONNECTIONS * 1000 / RATE ))
echo "offered: $CONNECTIONS connections, $DELAY ms apart each (~$RATE orders/s), $DURATION"
KDS_BENCH_DELAY_MS="$DELAY" KDS_BENCH_PREFIX=run KDS_BENCH_TEMPLATE="$TEMPLATE" \
    wrk -t2 -c"$CONNECTIONS" -d"$DURATION" --timeout 10s -s "$BENCH_DIR/intake_orders.lua" "$URL"

# With KDS_BENCH_CLIENT_FLOOR=1 (nginx installed), the same load against nginx answering
# every POST at once: the latency that wrk, its script and the loopback add by themselves.
if [ "${KDS_BENCH_CLIENT_FLOOR:-0}" = 1 ]; then
    NGINX_PORT="$(free_port)"
    start_nginx "$NGINX_PORT" '{"status":"success"}'
    echo "client floor (the same load against nginx answering at once):"
    KDS_BENCH_DELAY_MS="$DELAY" KDS_BENCH_PREFIX=nginx KDS_BENCH_TEMPLATE="$TEMPLATE" \
        wrk -t2 -c"$CONNECTIONS" -d"$DURATION" --timeout 10s -s "$BENCH_DIR/intake_orders.lua" \
        "http://127.0.0.1:$NGINX_PORT/" | grep -E '^(orders|latency)' | sed 's/^/  /'
fi

# The floor on the same disk, right after: one WAL commit of one small row with
# synchronous=FULL, as the journal makes per group of orders.
# With KDS_BENCH_PACED_FLOOR=SECONDS, also the same commit once every 4 ms for that long: the
# disk's occasional stalls, which the short floor rarely meets, show in its tail.
python3 - "$WORK/floor.sqlite" "${KDS_BENCH_PACED_FLOOR:-0}" <<'PY'
import sqlite3, statistics, sys, time
db = sqlite3.connect(sys.argv[1], isolation_level=None)
db.execute("PRAGMA journal_mode=WAL")
db.execute("PRAGMA synchronous=FULL")
db.execute("CREATE TABLE journal (seq INTEGER PRIMARY KEY, message BLOB)")
message = b"x" * 1300
times = []
for _ in range(300):
    start = time.perf_counter()
    db.execute("BEGIN IMMEDIATE")
    db.execute("INSERT INTO journal (message) VALUES (?)", (message,))
    db.execute("COMMIT")
    times.append((time.perf_counter() - start) * 1000)
times.sort()
print("floor (one WAL commit, synchronous=FULL, 300 commits) ms: p50 %.2f  p99 %.2f"
      % (statistics.median(times), times[int(len(times) * 0.99) - 1]))
seconds = float(sys.argv[2])
if seconds > 0:
    times = []
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        start = time.perf_counter()
        db.execute("BEGIN IMMEDIATE")
        db.execute("INSERT INTO journal (message) VALUES (?)", (message,))
        db.execute("COMMIT")
        took = time.perf_counter() - start
        times.append(took * 1000)
        time.sleep(max(0.0, 0.004 - took))
    times.sort()
    print("paced floor (one commit every 4 ms, %.0f s, %d commits) ms: p50 %.2f  p99 %.2f  "
          "p99.9 %.2f  max %.2f" % (seconds, len(times), statistics.median(times),
                                    times[int(len(times) * 0.99) - 1],
                                    times[int(len(times) * 0.999) - 1], times[-1]))
PY
