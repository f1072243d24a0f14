#!/bin/sh
# Installs the build into a fresh prefix, builds the C example against it with
# pkg-config and with CMake's find_package, runs both, and checks the man page.
# Arguments: the build directory, the source directory, extra compiler flags.
set -eu
build=$1
source=$2
flags=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix with blank"

cmake --install "$build" --prefix "$prefix" >/dev/null
test -x "$prefix/bin/quelma3"
test -f "$prefix/include/quelma3/quelma3.h"
libdir=$(dirname "$(find "$prefix" -name 'libquelma3.so' | head -n 1)")
test -f "$libdir/pkgconfig/quelma3.pc"
# Only the interface's calls are exported.
if nm -D --defined-only "$libdir/libquelma3.so" | awk '{print $3}' | grep -v '^q3_' | grep .; then
  echo "libquelma3.so exports names beyond the q3_ calls" >&2
  exit 1
fi
objdump -p "$libdir/libquelma3.so" | grep -q 'SONAME *libquelma3.so.2$'

# The man page renders without a warning.
MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/quelma3.1" >"$work/man.txt" 2>"$work/man.err"
if [ -s "$work/man.err" ]; then cat "$work/man.err" >&2; exit 1; fi
# Every option of --help is in the man page.
for option in $("$prefix/bin/quelma3" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
  if ! grep -q -- "$option" "$work/man.txt"; then
    echo "the man page does not name $option" >&2
    exit 1
  fi
done

expected=$("$build/quelma3" --run "$source/examples/cedar_river.qm3" --csv - | tail -n 1 | cut -d, -f2)

# pkg-config, as a user without CMake builds it.
export PKG_CONFIG_PATH="$libdir/pkgconfig"
# pkg-config escapes the blanks of the prefix for a shell: eval reads them so.
eval "cc -std=c99 -Wall -Wextra -Werror $flags \"\$source/examples/c/run_river.c\" \
  $(pkg-config --cflags --libs quelma3) -o \"\$work/run_river_pc\""
out=$(LD_LIBRARY_PATH="$libdir" "$work/run_river_pc" "$source/examples/cedar_river.qm3" 2>/dev/null)
echo "$out"
echo "$out" | grep -q "total toxicant at river mile .*: $expected "

# find_package, as a CMake project builds it.
cmake -S "$source/examples/c" -B "$work/cmake-build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >/dev/null
cmake --build "$work/cmake-build" >/dev/null
out=$("$work/cmake-build/run_river" "$source/examples/cedar_river.qm3" 2>/dev/null)
echo "$out"
echo "$out" | grep -q "total toxicant at river mile .*: $expected "

# The README's short program, saved and built as the README says, run from the
# source folder: it prints what the README's comment says it prints.
readme="$source/README.md"
awk '/^```c$/ {inside = 1; next} /^```$/ {if (inside) exit} inside' "$readme" >"$work/run_river.c"
grep -q 'q3_open("examples/cedar_river.qm3"' "$work/run_river.c"
eval "cc -std=c99 -Wall -Wextra -Werror $flags \"\$work/run_river.c\" \
  $(pkg-config --cflags --libs quelma3) -o \"\$work/run_river_readme\""
promised=$(sed -n 's/^ *LD_LIBRARY_PATH=P\/lib \.\/run_river *# *//p' "$readme")
test -n "$promised"
out=$(cd "$source" && LD_LIBRARY_PATH="$libdir" "$work/run_river_readme")
echo "$out"
if [ "$out" != "$promised" ]; then
  echo "the README's C program prints \"$out\", the README says \"$promised\"" >&2
  exit 1
fi
promised=$(sed -n 's/^ *# \(QUELMA3 [0-9.]*: total toxicant at river mile .*\)$/\1/p' "$readme")
out=$("$work/cmake-build/run_river" "$source/examples/cedar_river.qm3" 2>/dev/null)
if [ "$out" != "$promised" ]; then
  echo "examples/c/run_river.c prints \"$out\", the README says \"$promised\"" >&2
  exit 1
fi
