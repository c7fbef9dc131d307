#!/usr/bin/env bash
# The linker launcher of zarn: runs the link command it is given and records it as a script that
# links the same program with another ROM image object, so that a test program's ROM is linked
# without a rebuild:
#
#   record_link.sh <script> <ROM object name> -- <link command>...
#   <script> <ROM object> <output>
#
# The ROM object and the output are the arguments that end in <ROM object name> and follow -o.
set -euo pipefail
script=$1
rom_name=$2
shift 3
"$@"
found=
for arg in "$@"; do
  if [ "${arg%"$rom_name"}" != "$arg" ]; then found=1; fi
done
if [ -z "$found" ]; then
  echo "record_link.sh: the link of zarn names no $rom_name; $script not written" >&2
  rm -f "$script"
  exit 0
fi
{
  echo '#!/usr/bin/env bash'
  echo '# Written by the link of zarn: links zarn with the ROM object $1 into $2.'
  echo 'set -euo pipefail'
  echo 'rom=$(realpath "$1")'
  echo 'out=$(realpath -m "$2")'
  printf 'cd %q\n' "$PWD"
  printf 'exec'
  previous=
  for arg in "$@"; do
    if [ "$previous" = -o ]; then
      printf ' "$out"'
    elif [ "${arg%"$rom_name"}" != "$arg" ]; then
      printf ' "$rom"'
    else
      printf ' %q' "$arg"
    fi
    previous=$arg
  done
  echo
} >"$script.tmp"
chmod +x "$script.tmp"
mv "$script.tmp" "$script"
