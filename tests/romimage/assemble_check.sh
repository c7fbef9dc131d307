#!/bin/sh
# Assembles the tiny ROM image that the unit tests write and checks its symbols and
# relocations; compiles the layout header they write.
# Arguments: test binary, emulator (may be empty), assembler, nm, readelf, C++ compiler, work dir.
set -eu
test_binary=$1 emulator=$2 as=$3 nm=$4 readelf=$5 cxx=$6 dir=$7
mkdir -p "$dir"
rm -f "$dir/tiny_image.s" "$dir/layout.h"
ZARN_ROMIMAGE_OUT_DIR=$dir $emulator "$test_binary" \
  --gtest_filter='AsmWriter.SameInputGivesTheSameText:LayoutHeaderWriter.WritesOffsetsAndStaticsPerClass' >/dev/null

"$as" -o "$dir/tiny_image.o" "$dir/tiny_image.s"
"$nm" "$dir/tiny_image.o" > "$dir/tiny_image.nm"
fail=0
expect() {
  if ! grep -Eq "$1" "$dir/tiny_image.nm"; then echo "missing symbol: $1"; fail=1; fi
}
expect '^00000000 T zarn_romImage$'
expect '^00000010 T zarn_romHeader$'
expect '^[0-9a-f]{8} t zarn_packages$'
expect '^[0-9a-f]{8} t zarn_strings_intern$'
expect '^00000000 b zarn_statics$'
expect '^ +U zarn_vt_String$'
expect '^ +U zarn_class_Object$'
expect '^ +U zarn_String_clinit$'
# Every address word becomes an absolute 32-bit relocation.
"$readelf" -r "$dir/tiny_image.o" > "$dir/tiny_image.rel"
if grep -v R_ARM_ABS32 "$dir/tiny_image.rel" | grep -q 'R_ARM_'; then echo "unexpected relocation type"; fail=1; fi
count=$(grep -c R_ARM_ABS32 "$dir/tiny_image.rel" || true)
if [ "$count" -lt 20 ]; then echo "only $count relocations"; fail=1; fi

printf '#include "layout.h"\nstatic_assert(zarn::layout::java::lang::String::field::count == 20);\n' > "$dir/layout_check.cc"
"$cxx" -std=c++20 -fsyntax-only -Wall -Wextra -Werror -I"$dir" "$dir/layout_check.cc" || fail=1
exit $fail
