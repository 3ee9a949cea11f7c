#!/usr/bin/env bash
# Demo: the kitchen display on 127.0.0.1 with a throw-away data folder, fed by the POS
# simulator with a realistic stream of orders, and a simulated POS terminal on 127.0.0.5 that
# prints every status update the display posts back. Close the display's window (or press
# Ctrl+C here) to end the demo; everything it started is stopped and its data folder removed.
#
#   tools/demo.sh [--minutes N] [--every SECONDS] [--no-window]
#
# Nothing leaves this machine: every address used is a loopback address.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${KDS_BUILD_DIR:-$here/build}
kds_bin=$build_dir/src/kds
sim_bin=$build_dir/tools/pos-sim/kds-pos-sim

minutes=30
every=12
headless=0

usage() {
    cat <<'TEXT'
Usage: tools/demo.sh [--minutes N] [--every SECONDS] [--no-window]

Starts the kitchen display (kit "Demo", English) bound to 127.0.0.1 with a throw-away data
folder, a POS simulator that sends it generated orders (new receipts, additions, cancellations,
table moves) and a simulated POS terminal on 127.0.0.5 that prints the status updates the
display posts when you change an order's status on the board. The new-order notice closes by
itself after 2 seconds in the demo.

  --minutes N        how long orders keep coming (default 30)
  --every SECONDS    seconds between two orders (default 12)
  --no-window        run the display without its window (its intake server only)
  -h, --help         this text

Close the display's window or press Ctrl+C to end the demo.
TEXT
}

while (($#)); do
    case "$1" in
    --minutes) minutes=${2:?--minutes needs a number}; shift 2 ;;
    --every) every=${2:?--every needs a number}; shift 2 ;;
    --no-window) headless=1; shift ;;
    -h | --help) usage; exit 0 ;;
    *) echo "demo.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
    esac
done
[[ $minutes =~ ^[0-9]+$ ]] && ((minutes >= 1 && minutes <= 1440)) \
    || { echo "demo.sh: --minutes takes a whole number from 1 to 1440" >&2; exit 2; }
[[ $every =~ ^[0-9]+$ ]] && ((every >= 1 && every <= 3600)) \
    || { echo "demo.sh: --every takes a whole number of seconds from 1 to 3600" >&2; exit 2; }

for program in "$kds_bin" "$sim_bin"; do
    if [ ! -x "$program" ]; then
        echo "demo.sh: $program is missing; build first with tools/setup.sh" >&2
        exit 1
    fi
done

# A port nobody listens on at the address, from the given one upwards.
free_port() {
    local address=$1 port=$2 last=$(($2 + 50))
    while ((port <= last)); do
        if ! (exec 3<>"/dev/tcp/$address/$port") 2>/dev/null; then
            echo "$port"
            return 0
        fi
        port=$((port + 1))
    done
    echo "demo.sh: no free port on $address from $2 to $last" >&2
    return 1
}

work=$(mktemp -d "${TMPDIR:-/tmp}/kds-demo.XXXXXX")
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${pids[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

display_address=127.0.0.1
terminal_address=127.0.0.5
intake_port=$(free_port "$display_address" 8101)
# Above the intake port, which is not taken yet and would otherwise be found free again.
pickup_port=$(free_port "$display_address" $((intake_port + 1)))
terminal_port=$(free_port "$terminal_address" 8100)

# The new-order notice waits for a tap by default, so a demo visitor's first tap on the board
# would only close it: in the demo it closes by itself after 2 seconds (the settings screen
# changes it back), and with an order every 12 s it covers the board a sixth of the time.
mkdir -p "$work/data"
cat >"$work/data/settings.json" <<'JSON'
{"settings": {"notificationShowType": "auto", "showNotificationSeconds": "2"}, "version": 1}
JSON

echo "Starting the display on $display_address:$intake_port (data folder $work/data)"
(
    if ((headless)); then
        export KDS_HEADLESS=1 QT_QPA_PLATFORM=offscreen
    fi
    exec "$kds_bin" --bind "$display_address" --port "$intake_port" \
        --pickup-port "$pickup_port" --terminal-port "$terminal_port" --data-dir "$work/data" --no-autostart \
        --kit-name Demo --kit-language en
) >"$work/kds.log" 2>&1 &
kds_pid=$!
pids+=("$kds_pid")

# Up to 30 s for the intake server to take connections.
ready=0
for _ in $(seq 1 300); do
    if ! kill -0 "$kds_pid" 2>/dev/null; then
        break
    fi
    if (exec 3<>"/dev/tcp/$display_address/$intake_port") 2>/dev/null; then
        ready=1
        break
    fi
    sleep 0.1
done
if ((!ready)); then
    echo "demo.sh: the display did not start; its last output:" >&2
    tail -n 20 "$work/kds.log" >&2
    exit 1
fi

# The terminal side first, so that no status update is missed; it runs until the demo ends.
"$sim_bin" listen --listen "$terminal_address:$terminal_port" --duration 86400 &
pids+=("$!")
sleep 0.5

"$sim_bin" send --to "$display_address:$intake_port" --sender-ip "$terminal_address" \
    --interval $((every * 1000)) --duration $((minutes * 60)) &
pids+=("$!")

echo "The guests' pickup page: http://$display_address:$pickup_port/"
minutes_text="$minutes minutes"
((minutes == 1)) && minutes_text="1 minute"
if ((headless)); then
    echo "Orders arrive every $every s for $minutes_text. Press Ctrl+C to end the demo."
else
    echo "Orders arrive every $every s for $minutes_text. Close the display's window or press" \
        "Ctrl+C to end the demo."
fi

status=0
wait "$kds_pid" || status=$?
if ((status != 0)); then
    ((status > 128)) && echo "demo.sh: the display was ended by signal $((status - 128))" >&2
    echo "demo.sh: the display ended with status $status; its last output:" >&2
    tail -n 20 "$work/kds.log" >&2
fi
echo "The display has ended; stopping the simulator."
exit 0
