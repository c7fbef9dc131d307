#!/usr/bin/env bash
# Runs a subset of the differential corpus (programs whose allocation counts stay affordable when
# every allocation collects) under the collector's two test modes and compares
# each program's output with OpenJDK's: "-Xgcstress" (collect and compact at every allocation
# and pre-emption poll) and "-Xgcmapcheck" (every slot a call-site map names is checked whenever
# a thread stops). Each program runs from a ROM of its own, so that the collections start with
# the program's first allocation. Exits 1 when any differs.
#
#   tests/java/kernel/gc_modes_test.sh [PROGRAM ...]
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$here/corpus.sh"
# Every program from a ROM with its classes (as the programs of the runtime's own classes run).
corpus_uses_private_classes() { true; }
corpus_time_limit=600

programs=("$@")
if [ ${#programs[@]} -eq 0 ]; then
  programs=(WeakRefs Exceptions Casts Collections Threads Strings MultiArrays)
fi

status=0
for name in "${programs[@]}"; do
  if ! corpus_resolve "$name" || ! corpus_compile; then
    echo "$name: cannot compile"
    status=1
    continue
  fi
  expected=$(corpus_run_jvm 2>/dev/null)
  for mode in -Xgcstress -Xgcmapcheck; do
    actual=$(ZARN_ARGS=$mode corpus_run_zarn 2>/dev/null)
    if [ "$actual" = "$expected" ]; then
      echo "$name $mode: pass"
    else
      echo "$name $mode: FAIL"
      diff <(echo "$expected") <(echo "$actual") | head -5
      status=1
    fi
  done
done
exit "$status"
