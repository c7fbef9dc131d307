#!/usr/bin/env bash
# Runs a subset of the differential corpus under the collector's two test modes on the test
# build zarn-test, as tests/java/check runs the whole corpus, and compares each program's
# output and exit code with OpenJDK's: "-Xgcstress" (collect and compact at every allocation
# and pre-emption poll), here with "-Xgcmapcheck" as well so that every collection also checks
# the stacks, and "-Xgcmapcheck" alone (every slot a call-site map names holds 0 or an object,
# and every return address has a map entry of its own, whenever a thread stops). The
# subset is chosen so that the stress runs stay short: programs whose allocation counts stay
# small, and that together cover the compiler (loading each program compiles it under the
# mode), threads and monitors, weak references, exceptions and deep stacks. The runs go in
# parallel, one job per core. Exits 1 when any differs.
#
#   tests/java/kernel/gc_modes_test.sh [PROGRAM ...]
#
# The whole corpus under one mode: ZARN_ARGS=-Xgcstress tests/java/check (Garbage and Churn,
# which allocate hundreds of megabytes, take far longer than check's limit under -Xgcstress).
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$here/corpus.sh"
corpus_time_limit=300

programs=("$@")
if [ ${#programs[@]} -eq 0 ]; then
  programs=(Hello WeakRefs Exceptions Casts Threads Synchronization MonitorStates ClassInitRace
    StackOverflow InnerClasses Interfaces uncaught/MainThrows)
fi
modes=("-Xgcstress -Xgcmapcheck" -Xgcmapcheck)

if ! corpus_zarn_ready; then
  echo "gc_modes_test: zarn-test is not built in ${corpus_build%/java}" >&2
  exit 2
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Compiles one program once and runs it on OpenJDK; leaves its output and exit code in
# $work/<n>.out and $work/<n>.rc, or "cannot compile" in $work/<n>.verdict.
prepare() {
  local name=$1 w=$work/$2
  if ! corpus_resolve "$name" 2>"$w.log" || ! corpus_compile 2>"$w.log"; then
    echo "cannot compile" >"$w.verdict"
    return
  fi
  corpus_run_jvm >"$w.out" 2>/dev/null
  echo $? >"$w.rc"
}

# Runs one compiled program under mode m (an index of modes); leaves "pass" or the difference
# in $work/<n>.<m>.verdict and its seconds in $work/<n>.<m>.time.
run_mode() {
  local name=$1 w=$work/$2 m=$3 start rc
  local mode=.$m
  corpus_resolve "$name" 2>/dev/null
  start=$(date +%s)
  ZARN_ARGS=${modes[$m]} corpus_run_zarn >"$w$mode.zout" 2>"$w$mode.zerr"
  rc=$?
  echo $(($(date +%s) - start)) >"$w$mode.time"
  case "$name" in
    uncaught/*)
      # The trace of the escaping exception is each runtime's own: it only has to be there.
      if grep -q $'^\tat ' "$w$mode.zout"; then echo pass; else echo "printed no trace"; fi >"$w$mode.verdict"
      return ;;
  esac
  if [ "$rc" -ne "$(cat "$w.rc")" ]; then
    { echo "exit code $rc"; tail -n 5 "$w$mode.zerr"; } >"$w$mode.verdict"
  elif ! diff -u --label OpenJDK --label zarn "$w.out" "$w$mode.zout" >"$w$mode.diff"; then
    { echo "output differs"; head -n 12 "$w$mode.diff"; tail -n 3 "$w$mode.zerr"; } >"$w$mode.verdict"
  else
    echo pass >"$w$mode.verdict"
  fi
}

jobs_max=$(nproc 2>/dev/null || echo 4)
for i in "${!programs[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs_max" ]; do wait -n; done
  prepare "${programs[$i]}" "$i" &
done
wait
for i in "${!programs[@]}"; do
  [ -f "$work/$i.verdict" ] && continue
  for m in "${!modes[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$jobs_max" ]; do wait -n; done
    run_mode "${programs[$i]}" "$i" "$m" &
  done
done
wait

status=0
for i in "${!programs[@]}"; do
  if [ -f "$work/$i.verdict" ]; then
    echo "FAIL  ${programs[$i]}: $(cat "$work/$i.verdict")"
    status=1
    continue
  fi
  for m in "${!modes[@]}"; do
    v=$(cat "$work/$i.$m.verdict" 2>/dev/null || echo "no verdict")
    t=$(cat "$work/$i.$m.time" 2>/dev/null || echo "?")
    if [ "$v" = pass ]; then
      echo "pass  ${programs[$i]} ${modes[$m]} (${t} s)"
    else
      echo "FAIL  ${programs[$i]} ${modes[$m]} (${t} s): $v" | sed '2,$s/^/      /'
      status=1
    fi
  done
done
exit "$status"
