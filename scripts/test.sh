#!/usr/bin/env bash
# The test command: installs what is missing, builds everything and runs every test: the unit
# tests through ctest, then the Java programs of tests/java on OpenJDK and on zarn (compiled
# straight into code memory, then through an image file loaded by a second process), then the
# programs of the runtime's own classes against their expected output.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${ZARN_BUILD_DIR:-$here/build}
bash "$here/scripts/build.sh"
jobs=$(nproc)
status=0
(cd "$build" && ctest --output-on-failure -j "$jobs" --timeout 900) || status=1
ZARN_BUILD_DIR=$build "$here/tests/java/check" || status=1
ZARN_BUILD_DIR=$build ZARN_LOAD=image "$here/tests/java/check" || status=1
ZARN_BUILD_DIR=$build "$here/tests/java/check-expected" || status=1
exit "$status"
