#!/bin/sh
# Disassembles the code that the assembler's listing tests write and compares the text with
# the checked-in listing.
# Usage: arm_assembler_listing.sh EMULATOR TEST_BINARY OBJDUMP EXPECTED WORK_DIR
# (EMULATOR may be empty on an ARM host.)
set -eu
emulator=$1 binary=$2 objdump=$3 expected=$4 work=$5

rm -rf "$work"
mkdir -p "$work"
ZARN_ASM_LISTING_DIR=$work $emulator "$binary" --gtest_filter='ArmAssemblerListing.*' \
  >"$work/test.log" 2>&1 || { cat "$work/test.log"; exit 1; }

sort "$work/index" | while read -r name address; do
  echo "== $name"
  "$objdump" -D -b binary -m arm -EL --adjust-vma="0x$address" "$work/$name.bin" |
    sed -n 's/^ *\([0-9a-f][0-9a-f]*\):\t/\1: /p' | tr -s '\t ' '  ' | sed 's/ *$//'
done >"$work/actual.txt"

diff -u "$expected" "$work/actual.txt"
