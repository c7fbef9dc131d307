#!/usr/bin/env bash
# Installs everything the build needs on a Debian machine (run as root), and unpacks the
# ARM (armel) builds of the C libraries into a sysroot under the build directory.
# Idempotent: a second run does nothing that is already done.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${ZARN_BUILD_DIR:-$here/build}
sysroot=$build/sysroot
stamp=$sysroot/.complete

host_packages=(g++-arm-linux-gnueabi binutils-arm-linux-gnueabi qemu-user ecj
  openjdk-17-jdk-headless cmake googletest fonts-dejavu-core ninja-build python3)

arm_packages=(zlib1g-dev zlib1g libjpeg62-turbo-dev libjpeg62-turbo libfreetype-dev libfreetype6
  libpng-dev libpng16-16 libbrotli-dev libbrotli1 libxcb1-dev libxcb1 libxau-dev libxau6
  libxdmcp-dev libxdmcp6 libbsd-dev libbsd0 libmd-dev libmd0 libsqlite3-dev libsqlite3-0)

as_root() { if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi; }

missing=()
for p in "${host_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
need_armel=0
dpkg --print-foreign-architectures | grep -qx armel || need_armel=1
updated=0
if [ ${#missing[@]} -gt 0 ] || [ $need_armel = 1 ] || [ ! -f "$stamp" ]; then
  if [ $need_armel = 1 ]; then as_root dpkg --add-architecture armel; fi
  as_root apt-get update -qq
  updated=1
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The ARM libraries are downloaded and unpacked, never installed: installing armel development
# packages through multiarch would replace the native compiler's libc headers.
if [ ! -f "$stamp" ]; then
  echo "setup: unpacking ARM libraries into $sysroot"
  tmp=$(mktemp -d)
  (cd "$tmp" && apt-get download -qq "${arm_packages[@]/%/:armel}")
  mkdir -p "$sysroot"
  for deb in "$tmp"/*.deb; do dpkg -x "$deb" "$sysroot"; done
  rm -rf "$tmp"
  touch "$stamp"
fi
: "$updated"
