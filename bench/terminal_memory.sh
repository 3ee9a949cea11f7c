#!/usr/bin/env bash
# Resident memory while a POS terminal answers every status update with an endless body:
# ORDERS orders from that terminal (127.0.0.5) and one from a well-behaved one (127.0.0.6),
# each bumped twice with the Return key (received, then ready), the program's RSS before and
# after, and what each terminal received. Needs an X server for the key presses: DISPLAY, or
# it runs itself under xvfb-run.
#
#   bench/terminal_memory.sh [ORDERS]
#
# Default: 10 orders, so 20 endless answers.

if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@"
fi
source "$(dirname "$0")/intake_common.sh"

ORDERS="${1:-10}"
ENDLESS=127.0.0.5
GOOD=127.0.0.6

rss_kb() {
    awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"
}

order() {
    python3 - "$1" "$2" <<'PY'
import json, sys
line = {"productHash": "p1", "product_id": 1, "rp_cid": "r1", "count": 1, "name": "Soup",
        "position": 1, "cookingTime": 300, "isAbort": False, "portionSize": "1",
        "isSoldByWeight": 0, "cookingType": [], "cookingNote": None, "rpmGroups": [],
        "mainRPMNames": [], "rpmsGroups": [], "batch_id": "b"}
block = {"receiptId": sys.argv[1], "receiptCid": "c" + sys.argv[1], "dailyId": 1,
         "orderNumber": 1, "saleType": "Dine in", "tableName": "T", "waiterName": "W",
         "guestCount": 1, "stationId": 1, "stationHash": "s1", "stationName": "Kitchen",
         "terminalName": "POS", "comment": "", "list": [line]}
print(json.dumps({"type": "order", "brand": "B", "senderIp": sys.argv[2], "payload": [block]}))
PY
}

PORT="$(free_port)"
TERMINAL_PORT="$(free_port)"
URL="http://127.0.0.1:$PORT/"
SECONDS_UP=$(( 30 + ORDERS * 6 ))
python3 "$ROOT/bench/fake_terminals.py" "$ENDLESS" "$GOOD" "$TERMINAL_PORT" "$SECONDS_UP" \
    >"$WORK/terminals.log" 2>&1 &
terminals=$!
PIDS+=("$terminals")
mkdir -p "$WORK/data" "$WORK/config"
XDG_CONFIG_HOME="$WORK/config" QT_QPA_PLATFORM=xcb QT_LOGGING_RULES="*.debug=false" \
    "$KDS_BIN" --data-dir "$WORK/data" --bind 127.0.0.1 --port "$PORT" --pickup-port 0 \
    --terminal-port "$TERMINAL_PORT" --kit-name "Bench kitchen" --kit-language en --no-autostart \
    >"$WORK/kds.log" 2>&1 &
pid=$!
PIDS+=("$pid")
wait_ready "$URL"
sleep 3
echo "board open: $(rss_kb "$pid") KB"
for i in $(seq 1 "$ORDERS"); do
    curl -s -o /dev/null --max-time 5 --data "$(order "$i" "$ENDLESS")" "$URL"
done
curl -s -o /dev/null --max-time 5 --data "$(order good "$GOOD")" "$URL"
sleep 3
before="$(rss_kb "$pid")"
echo "$(( ORDERS + 1 )) orders on the board: $before KB"
# The notice of the new orders takes the first tap.
xdotool mousemove 640 400 click 1
sleep 2
most="$before"
for i in $(seq 1 $(( ORDERS * 2 ))); do
    xdotool key Return
    sleep 2
    rss="$(rss_kb "$pid")"
    [ "$rss" -gt "$most" ] && most="$rss"
done
after="$(rss_kb "$pid")"
echo "after $(( ORDERS * 2 )) bumps: $after KB (most $most KB, $(( (most - before) / 1024 )) MB over the board's)"
wait "$terminals" || true
cat "$WORK/terminals.log"
echo "answers logged as over the bound: $(grep -c 'larger than' "$WORK/kds.log" || true)"
