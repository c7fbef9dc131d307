#!/usr/bin/env bash
# Installs what is missing, configures and builds. Arguments are passed to `cmake --build`
# (for example `--target zarn`). ZARN_BUILD_DIR chooses the build directory.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${ZARN_BUILD_DIR:-$here/build}
bash "$here/scripts/setup.sh"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$here" -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$here/cmake/arm-linux-gnueabi.cmake" \
    -DZARN_SYSROOT="$here/build/sysroot" >/dev/null
fi
cmake --build "$build" "$@"
