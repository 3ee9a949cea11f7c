#!/bin/sh
# The board's frame and idle CPU figures, in a 1920x1080 Xvfb screen.
# Usage: bench/board_bench.sh [BUILD_DIR]   (default: build)
set -e
build=${1:-build}
exec xvfb-run -a -s "-screen 0 1920x1080x24" env QT_QPA_PLATFORM=xcb \
    QT_LOGGING_RULES="*.debug=false" "$build/bench/kds_board_bench"
