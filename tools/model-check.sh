#!/usr/bin/env bash
# A long hunt of the store's model check: N random cases (default 100000) with a fresh seed.
# A failure prints the shrunk sequence of steps, what differed, and the RC_PARAMS that
# reproduce it. Extra rapidcheck parameters go in RC_EXTRA ("max_size=80");
# KDS_MODEL_WITHOUT=clearing,confirm leaves kinds of steps out (index: the box's stored index).
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${KDS_BUILD_DIR:-$here/build}
cases=${1:-100000}
seed=${SEED:-$(od -An -N4 -tu4 /dev/urandom | tr -d ' ')}

cmake --build "$build_dir" --target tst_store_model --parallel 6 >/dev/null
echo "model check: $cases cases, seed $seed"
# A hunt runs longer than Qt Test's five minutes per test function.
export QTEST_FUNCTION_TIMEOUT=${QTEST_FUNCTION_TIMEOUT:-604800000}
set +e
RC_PARAMS="max_success=$cases max_size=${MAX_SIZE:-60} seed=$seed ${RC_EXTRA:-}" \
QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES='*.debug=false;*.info=false' \
  "$build_dir/tests/tst_store_model" 2>&1 | grep -v -e '^QWARN' -e '^QINFO' -e '^QDEBUG'
status=${PIPESTATUS[0]}
set -e
[ "$status" -eq 0 ] || echo "seed $seed failed (RC_PARAMS above reproduces the shrunk case)"
exit "$status"
