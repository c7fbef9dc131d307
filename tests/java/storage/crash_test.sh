#!/usr/bin/env bash
# Crash safety of record stores. Starts RecordStoreCrash, kills it with SIGKILL at a random
# moment of its series of record changes, and starts it again, several times; every start
# checks the stores the killed run left before it writes again. A last run only checks.
# Passes when every check reports that every store opens and holds every change whose call
# had returned, and the last run prints RecordStoreCrash.expected.
#
#   tests/java/storage/crash_test.sh [ROUNDS]
#
# RMS_CRASH_CMD is the command that runs the program (by default tests/java/run on zarn).
# It runs in a process group of its own, with ZARN_DEVICE_DIR set to a fresh device
# directory. Each run is killed between 1 and RMS_CRASH_DELAY (default 4) seconds after
# its start; raise it when starting the program takes longer than that.
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/../../.." && pwd)
rounds=${1:-8}
delay=${RMS_CRASH_DELAY:-4}
cmd=${RMS_CRASH_CMD:-"$repo/tests/java/run $here/RecordStoreCrash.java"}
ok_line=$(cat "$here/RecordStoreCrash.expected")

ZARN_DEVICE_DIR=$(mktemp -d)
export ZARN_DEVICE_DIR
out=$(mktemp -d)
trap 'rm -rf "$ZARN_DEVICE_DIR" "$out"' EXIT

failed=0
for ((round = 1; round <= rounds; round++)); do
  setsid bash -c "exec $cmd" >"$out/$round" 2>"$out/$round.err" &
  group=$!
  sleep "$((RANDOM % delay + 1)).$((RANDOM % 10))"
  kill -KILL -- "-$group" 2>/dev/null
  wait "$group" 2>/dev/null
  if grep -q '^check' "$out/$round" && [ "$(grep '^check' "$out/$round")" != "$ok_line" ]; then
    echo "round $round: the stores left by the killed run are damaged:"
    cat "$out/$round"
    failed=1
  fi
done

mkdir -p "$ZARN_DEVICE_DIR/zarntest/rmscrash"
touch "$ZARN_DEVICE_DIR/zarntest/rmscrash/check-only"
bash -c "exec $cmd" >"$out/last" 2>"$out/last.err"
if ! diff -u --label expected --label actual "$here/RecordStoreCrash.expected" "$out/last"; then
  failed=1
fi
if [ "$failed" -eq 0 ]; then
  echo "crash test passed ($rounds kills)"
fi
exit "$failed"
