# Shared by the intake benchmarks: start the program headless on 127.0.0.1 and, where asked,
# an nginx with a private configuration serving a fixed reply. Everything started here is
# stopped on exit, by its own process id.

set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
KDS_BIN="${KDS_BIN:-$ROOT/build/src/kds}"
# KDS_BENCH_TMPDIR=/dev/shm puts the data folder (and the floor) on tmpfs, where fsync costs
# nothing: what is left of the latency is the program's own.
WORK="$(mktemp -d "${KDS_BENCH_TMPDIR:-/tmp}/kds-bench.XXXXXX")"
PIDS=()

cleanup() {
    for pid in "${PIDS[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${PIDS[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$WORK"
}
trap cleanup EXIT

free_port() {
    python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()'
}

# wait_ready URL: up to 30 s for the first answer (the windowed program loads its board first).
wait_ready() {
    for _ in $(seq 1 300); do
        if curl -s -o /dev/null --max-time 1 "$1"; then
            return 0
        fi
        sleep 0.1
    done
    echo "no answer from $1" >&2
    return 1
}

# start_kds PORT: the program on a fresh data folder, without a window; with its window (on
# the offscreen platform, the whole board drawn) when KDS_BENCH_WINDOW=1.
start_kds() {
    local port="$1" headless=1
    [ "${KDS_BENCH_WINDOW:-0}" = 1 ] && headless=0
    [ -x "$KDS_BIN" ] || { echo "build it first: cmake --build build --target kds" >&2; exit 1; }
    mkdir -p "$WORK/data"
    KDS_HEADLESS=$headless QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES="*.debug=false;kds.*.info=false" \
        "$KDS_BIN" --data-dir "$WORK/data" --bind 127.0.0.1 --port "$port" --kit-name "Bench kitchen" --kit-language en --no-autostart \
        >"$WORK/kds.log" 2>&1 &
    PIDS+=("$!")
    wait_ready "http://127.0.0.1:$port/"
}

# start_nginx PORT BODY: one worker (the program serves from one thread) answering every
# request with BODY.
start_nginx() {
    local port="$1" body="$2"
    mkdir -p "$WORK/nginx/logs"
    cat >"$WORK/nginx/nginx.conf" <<CONF
daemon off;
worker_processes 1;
pid $WORK/nginx/nginx.pid;
error_log $WORK/nginx/logs/error.log warn;
events { worker_connections 1024; }
http {
    access_log off;
    client_body_temp_path $WORK/nginx/body;
    proxy_temp_path $WORK/nginx/proxy;
    fastcgi_temp_path $WORK/nginx/fastcgi;
    uwsgi_temp_path $WORK/nginx/uwsgi;
    scgi_temp_path $WORK/nginx/scgi;
    server {
        listen 127.0.0.1:$port;
        location / {
            default_type "application/json; charset=UTF-8";
            add_header Access-Control-Allow-Origin "*";
            add_header Access-Control-Allow-Headers "*";
            add_header Access-Control-Allow-Methods "HEAD,OPTIONS,GET,POST,PUT,PATCH,DELETE,CONNECT";
            return 200 '$body';
        }
    }
}
CONF
    nginx -p "$WORK/nginx" -c "$WORK/nginx/nginx.conf" >"$WORK/nginx/stdout.log" 2>&1 &
    PIDS+=("$!")
    wait_ready "http://127.0.0.1:$port/"
}

# requests_per_second WRK_OUTPUT
requests_per_second() {
    awk '/^Requests\/sec:/ { print $2 }' <<<"$1"
}

# send_orders URL PREFIX COUNT: COUNT orders with receipts PREFIX-1..COUNT, 20 at a time, from
# intake_order_template.json; prints how many replies had each status code.
send_orders() {
    local url="$1" prefix="$2" count="$3" i
    local dir="$WORK/send-$prefix"
    mkdir -p "$dir"
    : >"$dir.conf"
    for i in $(seq 1 "$count"); do
        sed -e "s/CID/$prefix-$i/g" -e "s/STATION1/Grill/; s/STATION2/Bar/" \
            "$ROOT/bench/intake_order_template.json" >"$dir/$i.json"
        [ "$i" -gt 1 ] && echo next >>"$dir.conf"
        printf 'url = "%s"\ndata-binary = "@%s"\nheader = "Content-Type: application/json"\noutput = "/dev/null"\nwrite-out = "%%{http_code}\\n"\nmax-time = 60\n' \
            "$url" "$dir/$i.json" >>"$dir.conf"
    done
    curl -s --no-progress-meter --parallel --parallel-max 20 -K "$dir.conf" | sort | uniq -c | tr '\n' ' '
}

median() {
    sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
