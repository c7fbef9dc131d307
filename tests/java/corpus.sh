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
  # The shared helpers of tests/java/support that the program names come along.
  local helper
  for helper in "$corpus_dir/support"/*.java; do
    [ -e "$helper" ] || continue
    if grep -rqw "$(basename "$helper" .java)" "${sources[@]}"; then sources+=("$helper"); fi
  done
  # Against the runtime's own class library once it is built, so that only its API is used and
  # the StackMap frames name only its classes (a frame may name the common supertype of two
  # branches, which differs between libraries); against the JDK's classes before that.
  local library=${corpus_build%/java}/classes boot=()
  if [ -d "$library/java/lang" ]; then boot=(-bootclasspath "$library"); fi
  ecj -source 1.3 -target cldc1.1 -nowarn "${boot[@]}" -d "$out" "${sources[@]}" >&2
}

# Runs the compiled program on OpenJDK; its exit code is the program's.
corpus_run_jvm() {
  ${corpus_time_limit:+timeout "$corpus_time_limit"} \
    java -Duser.language=en -Duser.country=US -cp "$(corpus_classes)" "$prog_main"
}

# Whether the runtime can run a compiled program yet: the test build zarn-test is built, and
# zarn with the tools that build a program's ROM.
corpus_zarn_ready() {
  [ -x "$corpus_build/../zarn-test" ] && [ -f "$corpus_build/../rom/program-rom.env" ] &&
    [ -x "$corpus_build/../rom/link-zarn" ]
}

# Whether the resolved program uses the runtime's own classes (zarn.nopkg, zarn.vm, com.zarn):
# applications cannot link to them, so such a program runs from a ROM of its own.
corpus_uses_private_classes() {
  grep -rqaE 'zarn[/.](nopkg|vm)[/.]|com[/.]zarn[/.]' "$(corpus_classes)"
}

# The zarn executable of a program of the runtime's own classes: the class library's ROM with
# the program's classes and the program's main class as the entry, linked into the runtime (its
# static initialisers run at boot, in ROM order). Built once per content
# (runtime, class files, main class) under $corpus_build/.zarn/<name>/; the build's messages go
# to a log that is shown only when it fails. Prints the executable's path.
corpus_zarn_program() {
  local env=$corpus_build/../rom/program-rom.env
  local zarn_emulator zarn_romgen zarn_classes zarn_assemble zarn_link zarn_program
  # shellcheck source=/dev/null
  source "$env"
  local classes dir key
  classes=$(corpus_classes)
  dir=$corpus_build/.zarn/$prog_name
  key=$({
    echo "$prog_main"
    sha256sum "$zarn_program" "$zarn_romgen" "$zarn_link" | cut -d' ' -f1
    (cd "$classes" && find . -type f -name '*.class' | LC_ALL=C sort | xargs -r sha256sum)
  } | sha256sum | cut -d' ' -f1)
  if [ -x "$dir/zarn" ] && [ "$(cat "$dir/key" 2>/dev/null)" = "$key" ]; then
    echo "$dir/zarn"
    return 0
  fi
  rm -rf "$dir"
  mkdir -p "$dir"
  if ! {
    $zarn_emulator "$zarn_romgen" -cp "$classes" -main "$prog_main" \
        -o "$dir/rom_image.S" -layout "$dir/zarn_layout.h" "$zarn_classes" &&
      $zarn_assemble "$dir/rom_image.S" -o "$dir/rom_image.o" &&
      "$zarn_link" "$dir/rom_image.o" "$dir/zarn"
  } >"$dir/build.log" 2>&1; then
    cat "$dir/build.log" >&2
    echo "tests/java/run: building zarn with $prog_name failed" >&2
    rm -f "$dir/zarn"
    return 1
  fi
  rm -f "$dir/rom_image.S" "$dir/zarn_layout.h"
  echo "$key" >"$dir/key"
  echo "$dir/zarn"
}

# Compiles into the directory the launcher of the resolved program that the test build runs:
# <main class>$RunProgram, in the main class's package, a Runnable whose run() calls main
# (loaded classes keep no member tables, so the test build cannot look main up by name; it makes
# the launcher as the application manager makes a MIDlet). The launcher is a java.util.Vector
# into which the test build puts the program's arguments, main's array. Unchecked
# exceptions leave run() as they leave main; a checked one, which run() cannot throw, has its
# trace printed there.
corpus_compile_launcher() {
  local out=$1 package= simple=$prog_main src
  if [ "${prog_main%.*}" != "$prog_main" ]; then
    package=${prog_main%.*}
    simple=${prog_main##*.}
  fi
  src=$out.src/$simple\$RunProgram.java
  mkdir -p "$out" "$out.src"
  {
    if [ -n "$package" ]; then echo "package $package;"; fi
    echo "public class $simple\$RunProgram extends java.util.Vector implements Runnable {"
    echo "    public void run() {"
    echo "        String[] args = new String[size()];"
    echo "        copyInto(args);"
    echo "        try {"
    echo "            $simple.main(args);"
    echo "        } catch (RuntimeException e) {"
    echo "            throw e;"
    echo "        } catch (Error e) {"
    echo "            throw e;"
    echo "        } catch (Exception e) {"
    echo "            e.printStackTrace();"
    echo "        }"
    echo "    }"
    echo "}"
  } >"$src"
  ecj -source 1.3 -target cldc1.1 -nowarn -bootclasspath "${corpus_build%/java}/classes" \
    -cp "$(corpus_classes)" -d "$out" "$src" >&2
}

# Where the test build finds a program's classes in the device's file system, and where the
# compiled image goes when ZARN_LOAD is "image".
corpus_device_jar=/runprogram/program.jar
corpus_device_image=/runprogram/program.img

# Runs the compiled program on zarn; its exit code is the program's (the virtual machine's). The
# console lines of System.out and System.err lose their "[JAVA]" prefix and go to stdout; the
# runtime's other diagnostics go to stderr. Each run has a fresh device directory, unless
# ZARN_DEVICE_DIR names one (which is then used and kept); ZARN_ARGS holds further arguments of
# zarn, split at blanks (for example -DFile.maxStorageSize=64K).
#
# A program runs on the test build zarn-test, which loads its classes at run time from a JAR in
# the device directory: compiled straight into code memory, or, when ZARN_LOAD is "image",
# compiled into an image file by one process and loaded from it by the next. A program of the
# runtime's own classes runs from a ROM built with its classes instead (corpus_zarn_program).
corpus_run_zarn() {
  if ! corpus_zarn_ready; then
    echo "tests/java/run: zarn is not built in ${corpus_build%/java} (cmake --build it first)" >&2
    return 2
  fi
  case "${ZARN_LOAD:-memory}" in
    memory | image) ;;
    *) echo "tests/java/run: ZARN_LOAD is memory or image, not $ZARN_LOAD" >&2; return 64 ;;
  esac
  local program device rc=0 zarn_emulator arguments=()
  # shellcheck source=/dev/null
  source "$corpus_build/../rom/program-rom.env"
  device=$(mktemp -d)
  local device_dir=${ZARN_DEVICE_DIR:-$device/device}
  mkdir -p "$device_dir"
  if corpus_uses_private_classes; then
    program=$(corpus_zarn_program) || { rm -rf "$device"; return 1; }
  else
    program=$corpus_build/../zarn-test
    local jar=$device_dir$corpus_device_jar
    mkdir -p "$(dirname "$jar")"
    rm -f "$jar" "$device_dir$corpus_device_image"
    if ! corpus_compile_launcher "$device/launcher" ||
      ! jar cfM "$jar" -C "$(corpus_classes)" . -C "$device/launcher" .; then
      echo "tests/java/run: packing $prog_name for zarn failed" >&2
      rm -rf "$device"
      return 1
    fi
    arguments=("$corpus_device_jar" "$prog_main")
    if [ "${ZARN_LOAD:-memory}" = image ]; then
      # One process compiles the image, as an install does; the run loads it in another.
      arguments=(-image "$corpus_device_image" "${arguments[@]}")
      if ! ZARN_DEVICE_DIR=$device_dir ZARN_DEBUG_LOG=$device/compile.log \
          ${corpus_time_limit:+timeout "$corpus_time_limit"} $zarn_emulator "$program" -compile \
          "${arguments[@]}" >&2; then
        sed 's/^\[JAVA\]//' "$device/compile.log" >&2
        echo "tests/java/run: compiling $prog_name into an image failed" >&2
        rm -rf "$device"
        return 1
      fi
    fi
  fi
  # After a fatal error the virtual-machine thread stops for good and the process stays: it is
  # ended here, with the exit code 134.
  # shellcheck disable=SC2086
  ZARN_DEVICE_DIR=$device_dir ZARN_DEBUG_LOG=$device/console \
    ${corpus_time_limit:+timeout "$corpus_time_limit"} $zarn_emulator "$program" "${arguments[@]}" \
    ${ZARN_ARGS:-} &
  local pid=$!
  while kill -0 "$pid" 2>/dev/null; do
    if grep -q '^Zarn_os_fatalError' "$device/console" 2>/dev/null; then
      kill "$pid" 2>/dev/null
      wait "$pid" 2>/dev/null
      rc=134
      break
    fi
    sleep 0.1
  done
  if [ "$rc" -eq 0 ]; then wait "$pid" || rc=$?; fi
  # A run that ends with its last thread, without an exit, keeps the exit code -1 (255): on
  # OpenJDK that is 0.
  if [ "$rc" -eq 255 ]; then rc=0; fi
  if [ -f "$device/console" ]; then
    sed -n 's/^\[JAVA\]//p' "$device/console"
    grep -v '^\[JAVA\]' "$device/console" >&2 || true
  fi
  rm -rf "$device"
  return "$rc"
}
