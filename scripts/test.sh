#!/usr/bin/env bash
# The test command: installs what is missing, builds everything and runs every test.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${ZARN_BUILD_DIR:-$here/build}
bash "$here/scripts/build.sh"
jobs=$(nproc)
cd "$build"
ctest --output-on-failure -j "$jobs" --timeout 900
