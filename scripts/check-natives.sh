#!/usr/bin/env bash
# Checks that every native method of the class library has its C function.
#
#   scripts/check-natives.sh CLASSES_DIR LIBRARY...
#
# CLASSES_DIR holds the compiled class library (the classlib target's ${build}/classes), the
# libraries are the static libraries linked into the program. romgen binds the native m of a
# class C (any package) to the C symbol C_m; this script lists every native method of the class
# files with javap, reads the symbols the libraries define with nm and prints each native whose
# symbol is missing. Only strong definitions count: a weak stand-in is not the native itself.
# Two natives of one class with the same name would share one symbol and are reported too.
#
# Environment: NM (default arm-linux-gnueabi-nm), JAVAP (default javap).
# Exit status: 0 every native is bound, 1 some are missing or overloaded, 2 bad use.
set -euo pipefail
export LC_ALL=C

nm_tool=${NM:-arm-linux-gnueabi-nm}
javap_tool=${JAVAP:-javap}

if [ $# -lt 2 ]; then
  echo "usage: $0 CLASSES_DIR LIBRARY..." >&2
  exit 2
fi
classes=$1
shift
if [ ! -d "$classes" ] || [ -z "$(find "$classes" -name '*.class' -print -quit)" ]; then
  echo "$0: no class files under $classes (build the classlib target first)" >&2
  exit 2
fi
for library in "$@"; do
  if [ ! -f "$library" ]; then
    echo "$0: no library $library (build the libraries first)" >&2
    exit 2
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One line per native: symbol, then the method as javap shows it. The intrinsic class's natives
# are expanded inline by the compiler and have no C function.
find "$classes" -name '*.class' -print0 | sort -z | xargs -0 "$javap_tool" -p |
  awk '
    /^[^ ]/ {
      for (i = 1; i < NF; i++) {
        if ($i == "class" || $i == "interface") { cls = $(i + 1); break }
      }
      next
    }
    / native / {
      if (cls == "zarn.vm.Intrinsic") next
      head = $0
      sub(/\(.*/, "", head)
      n = split(head, words, " ")
      simple = cls
      sub(/.*\./, "", simple)
      method = $0
      sub(/^ */, "", method)
      sub(/;$/, "", method)
      print simple "_" words[n], cls ": " method
    }
  ' | sort > "$work/natives"

"$nm_tool" -g --defined-only "$@" | awk 'NF == 3' > "$work/defined"
awk '$2 !~ /^[wWvV]$/ { print $3 }' "$work/defined" | sort -u > "$work/symbols"
awk '$2 ~ /^[wWvV]$/ { print $3 }' "$work/defined" | sort -u > "$work/weak"

status=0
overloaded=$(cut -d' ' -f1 "$work/natives" | uniq -d)
if [ -n "$overloaded" ]; then
  status=1
  for symbol in $overloaded; do
    awk -v s="$symbol" '$1 == s { sub(/^[^ ]* /, ""); print "overloaded native (" s "): " $0 }' "$work/natives"
  done
fi

cut -d' ' -f1 "$work/natives" | sort -u | comm -23 - "$work/symbols" > "$work/missing"
total=$(cut -d' ' -f1 "$work/natives" | sort -u | wc -l)
missing=$(wc -l < "$work/missing")
if [ "$missing" -gt 0 ]; then
  status=1
  while read -r symbol; do
    note=
    if grep -qxF "$symbol" "$work/weak"; then note=" (only a weak stand-in)"; fi
    awk -v s="$symbol" -v note="$note" '$1 == s { sub(/^[^ ]* /, ""); print "missing native " s ": " $0 note }' \
      "$work/natives"
  done < "$work/missing"
fi
echo "$((total - missing)) of $total native symbols are defined"
exit $status
