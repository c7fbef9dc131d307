#!/usr/bin/env bash
# Crash safety of record stores. Builds RecordStoreCrash once, then, round after round, starts
# it on one device directory, lets it finish a random number of record changes (its progress
# file counts them, and the kill comes at a random moment after that count is reached) and
# kills it with SIGKILL. Every start after the first checks the stores that the killed run
# left, before it writes again; a last run only checks. Passes when every check reports that
# every store opens and holds every change whose call had returned, and the last run prints
# RecordStoreCrash.check.
#
#   tests/java/storage/crash_test.sh [ROUNDS]          (default 10)
#
# RMS_CRASH_STEPS (default 1500) is the most changes a run makes before it is killed.
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=../corpus.sh
source "$here/../corpus.sh"
rounds=${1:-10}
max_steps=${RMS_CRASH_STEPS:-1500}
# The longest a run may take to reach its check or its changes, in seconds.
patience=300
ok_line=$(cat "$here/RecordStoreCrash.check")

if ! corpus_zarn_ready; then
  echo "crash_test: zarn is not built in ${corpus_build%/java}" >&2
  exit 2
fi
corpus_resolve "$here/RecordStoreCrash.java" || exit 1
corpus_compile || exit 1
program=$(corpus_zarn_program) || exit 1
zarn_emulator=
# shellcheck source=/dev/null
source "$corpus_build/../rom/program-rom.env"

work=$(mktemp -d)
device=$work/device
mkdir -p "$device"
pid=
cleanup() {
  if [ -n "$pid" ]; then kill -KILL "$pid" 2>/dev/null; fi
  rm -rf "$work"
}
trap cleanup EXIT
progress_file=$device/zarntest/rmscrash/progress

# The program's console lines so far, without their prefix.
console() {
  sed -n 's/^\[JAVA\]//p' "$work/console.$1" 2>/dev/null
}

# The number in the progress file (0 while it is missing or short).
progress() {
  local n
  n=$(od -An -tu4 --endian=big -N4 "$progress_file" 2>/dev/null | tr -d ' ')
  echo "${n:-0}"
}

# Waits until the run's console has a line matching the pattern; 1 when the run ended or took
# too long first.
await_line() {
  local round=$1 pattern=$2 waited=0
  until console "$round" | grep -q "$pattern"; do
    kill -0 "$pid" 2>/dev/null || { console "$round" | grep -q "$pattern"; return; }
    sleep 0.05
    waited=$((waited + 1))
    [ "$waited" -lt $((patience * 20)) ] || return 1
  done
}

start() {
  ZARN_DEVICE_DIR=$device ZARN_DEBUG_LOG=$work/console.$1 $zarn_emulator "$program" \
    >/dev/null 2>"$work/stderr.$1" &
  pid=$!
}

report() {
  echo "round $1: $2"
  console "$1" | sed 's/^/    /'
  sed 's/^/    stderr: /' "$work/stderr.$1"
  failed=1
}

failed=0
for ((round = 1; round <= rounds; round++)); do
  start "$round"
  if [ "$round" -gt 1 ]; then
    await_line "$round" '^check' || true
    if [ "$(console "$round" | grep '^check')" != "$ok_line" ]; then
      report "$round" "the stores left by the killed run are damaged"
    fi
  fi
  target=$((RANDOM % max_steps + 1))
  waited=0
  if await_line "$round" '^series started'; then
    while [ "$(progress)" -lt "$target" ] && kill -0 "$pid" 2>/dev/null && [ "$waited" -lt $((patience * 100)) ]; do
      sleep 0.01
      waited=$((waited + 1))
    done
  fi
  if ! kill -0 "$pid" 2>/dev/null; then
    report "$round" "the run ended before it was killed"
  fi
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  pid=
  echo "round $round: killed after $(progress) changes (aimed at $target)" >&2
done

mkdir -p "$device/zarntest/rmscrash"
touch "$device/zarntest/rmscrash/check-only"
start last
wait "$pid"
pid=
if ! diff -u --label expected --label actual "$here/RecordStoreCrash.check" <(console last); then
  report last "the last check differs"
fi
if [ "$failed" -eq 0 ]; then
  echo "crash test passed ($rounds kills)"
fi
exit "$failed"
