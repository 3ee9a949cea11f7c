#!/usr/bin/env bash
# GET throughput of the intake server against nginx serving a fixed reply of the same size,
# both on loopback in the same run, alternating. Prints each run and the medians' ratio.
#
#   bench/intake_get.sh [ROUNDS] [DURATION] [CONNECTIONS]
#
# Defaults: 3 rounds of 10 s with 50 connections over 2 wrk threads.

source "$(dirname "$0")/intake_common.sh"

ROUNDS="${1:-3}"
DURATION="${2:-10s}"
CONNECTIONS="${3:-50}"

KDS_PORT="$(free_port)"
start_kds "$KDS_PORT"
REPLY="$(curl -s "http://127.0.0.1:$KDS_PORT/")"
NGINX_PORT="$(free_port)"
start_nginx "$NGINX_PORT" "$REPLY"

echo "reply: $REPLY"
KDS_RATES=()
NGINX_RATES=()
for round in $(seq 1 "$ROUNDS"); do
    out="$(wrk -t1 -c"$CONNECTIONS" -d"$DURATION" "http://127.0.0.1:$KDS_PORT/")"
    KDS_RATES+=("$(requests_per_second "$out")")
    out="$(wrk -t1 -c"$CONNECTIONS" -d"$DURATION" "http://127.0.0.1:$NGINX_PORT/")"
    NGINX_RATES+=("$(requests_per_second "$out")")
    echo "round $round: kds ${KDS_RATES[-1]} req/s, nginx ${NGINX_RATES[-1]} req/s"
done

KDS_MEDIAN="$(printf '%s\n' "${KDS_RATES[@]}" | median)"
NGINX_MEDIAN="$(printf '%s\n' "${NGINX_RATES[@]}" | median)"
echo "median: kds $KDS_MEDIAN req/s, nginx $NGINX_MEDIAN req/s"
awk -v k="$KDS_MEDIAN" -v n="$NGINX_MEDIAN" 'BEGIN { printf "ratio kds/nginx: %.1f %%\n", 100 * k / n }'
