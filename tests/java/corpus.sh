# Shared by tests/java/run and tests/java/check (sourced, not run): finding, compiling and
# running the Java test programs.
#
# A program is a .java file whose public class has main(String[]), or a directory whose sources
# (searched recursively) form one program: its main class is named like the directory or, when
# no source has that name, is the one class that declares main. A `package` line in the main
# source puts the main class in that package. Programs in the uncaught/ folder let an exception
# escape; their stderr is each runtime's own trace format.

corpus_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
corpus_repo=$(cd "$corpus_dir/../.." && pwd)
corpus_build=${ZARN_BUILD_DIR:-$corpus_repo/build}/java
# When set, the longest a program may run, in seconds (check sets it; a hung program fails).
corpus_time_limit=${corpus_time_limit:-}

# Names of the corpus programs, one per line: Hello, Switches, uncaught/MainThrows, ...
corpus_programs() {
  local d f
  for d in "$corpus_dir" "$corpus_dir/uncaught"; do
    for f in "$d"/*.java "$d"/*/; do
      f=${f%/}
      [ -e "$f" ] || continue
      if [ -d "$f" ] && [ ! -f "$f/$(basename "$f").java" ]; then continue; fi
      f=${f#"$corpus_dir"/}
      echo "${f%.java}"
    done
  done
}

# Sets prog_name, prog_src (file or directory) and prog_main (class name) for a corpus program's
# name or a path to a .java file or a program directory. Returns 1 with a message otherwise.
corpus_resolve() {
  local target=${1%/} main_src
  if [ -f "$corpus_dir/$target.java" ]; then
    prog_name=$target
    prog_src=$corpus_dir/$target.java
  elif [ -f "$corpus_dir/$target/$(basename "$target").java" ]; then
    prog_name=$target
    prog_src=$corpus_dir/$target
  elif [ -f "$corpus_dir/uncaught/$target.java" ]; then
    prog_name=uncaught/$target
    prog_src=$corpus_dir/uncaught/$target.java
  elif [ -f "$target" ] && [ "${target%.java}" != "$target" ]; then
    prog_src=$(cd "$(dirname "$target")" && pwd)/$(basename "$target")
    prog_name=$(basename "$target" .java)
  elif [ -d "$target" ]; then
    prog_src=$(cd "$target" && pwd)
    prog_name=$(basename "$prog_src")
  else
    echo "no Java program named $1" >&2
    return 1
  fi
  case "$prog_name" in
    "" | / | . | ..) echo "$1: not a program name" >&2; return 1 ;;
  esac
  if [ -d "$prog_src" ]; then
    main_src=$(find "$prog_src" -name "$(basename "$prog_src").java" | head -n 1)
    if [ -z "$main_src" ]; then
      main_src=$(grep -rlE --include='*.java' 'static[[:space:]]+void[[:space:]]+main[[:space:]]*\(' \
        "$prog_src" || true)
      if [ -z "$main_src" ] || [ "$(echo "$main_src" | wc -l)" -ne 1 ]; then
        echo "$prog_src: name the main class's source $(basename "$prog_src").java" >&2
        return 1
      fi
    fi
  else
    main_src=$prog_src
  fi
  prog_main=$(basename "$main_src" .java)
  local package
  package=$(sed -n 's/^[[:space:]]*package[[:space:]]\{1,\}\([A-Za-z0-9_.]\{1,\}\)[[:space:]]*;.*/\1/p' \
    "$main_src" | head -n 1)
  if [ -n "$package" ]; then prog_main=$package.$prog_main; fi
}

# The directory that holds the class files of the resolved program.
corpus_classes() {
  echo "$corpus_build/$prog_name"
}

# Compiles the resolved program afresh into corpus_classes; ecj's messages go to stderr.
corpus_compile() {
  local out sources=()
  out=$(corpus_classes)
  rm -rf "$out"
  mkdir -p "$out"
  if [ -d "$prog_src" ]; then
    mapfile -t sources < <(find "$prog_src" -name '*.java' | sort)
  else
    sources=("$prog_src")
  fi
  ecj -source 1.3 -target cldc1.1 -nowarn -d "$out" "${sources[@]}" >&2
}

# Runs the compiled program on OpenJDK; its exit code is the program's.
corpus_run_jvm() {
  ${corpus_time_limit:+timeout "$corpus_time_limit"} \
    java -Duser.language=en -Duser.country=US -cp "$(corpus_classes)" "$prog_main"
}

# Whether the runtime can run a compiled program yet.
corpus_zarn_ready() {
  return 1
}

# Runs the compiled program on zarn; its exit code is the program's.
# TODO(zarn): run "$prog_main" from "$(corpus_classes)" once the runtime can load the classes,
# and make corpus_zarn_ready answer true.
corpus_run_zarn() {
  echo "tests/java/run: running on zarn is not available yet" >&2
  return 2
}
