#!/usr/bin/env bash
# Builds the browser page: the core compiled to WebAssembly with emscripten
# (Debian's emscripten package) into web/dist/, with the page's own files.
# The module also travels inside a script (quelma3-wasm.js), which the page
# hands to the glue, so that the page works opened from a file as well as
# from any web server and fetches nothing.
# Usage: scripts/build-web.sh [OUT_DIR]   (default web/dist)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
out="${1:-$root/web/dist}"
obj="${WEB_BUILD_DIR:-$root/build-web}"
if ! command -v em++ >/dev/null; then
  echo "build-web.sh: em++ not found: install emscripten (scripts/setup.sh)" >&2
  exit 1
fi
# The optimiser step of this emscripten runs acorn from Debian's node-acorn.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
mkdir -p "$out" "$obj/include"
# Only the header-only libraries, not the whole of /usr/include.
ln -sfn /usr/include/fmt "$obj/include/fmt"
ln -sfn /usr/include/fast_float "$obj/include/fast_float"
ln -sfn /usr/include/nlohmann "$obj/include/nlohmann"  # the C interface's JSON summary

# NLopt, for automatic calibration: compiled here from Debian's source of the
# version the program loads (scripts/nlopt-source.sh fetches it once into a
# cache), as Debian builds libnlopt.so.0: its C sources only, no C++ parts.
nlopt=$("$root/scripts/nlopt-source.sh")
ln -sfn "$nlopt/src/api/nlopt.h" "$obj/include/nlopt.h"
mkdir -p "$obj/nlopt"
nlopt_part() { sed -n "s/^set (NLOPT_$1_VERSION \"\([0-9]*\)\")/\1/p" "$nlopt/CMakeLists.txt"; }
nlopt_major=$(nlopt_part MAJOR) nlopt_minor=$(nlopt_part MINOR) nlopt_bugfix=$(nlopt_part BUGFIX)
# What NLopt's configure step finds on a POSIX system; the module has one
# thread, so its thread-local state is plain state.
cat > "$obj/nlopt/nlopt_config.h.new" <<CONFIG
#define MAJOR_VERSION $nlopt_major
#define MINOR_VERSION $nlopt_minor
#define BUGFIX_VERSION $nlopt_bugfix
#define HAVE_COPYSIGN 1
#define HAVE_FPCLASSIFY 1
#define HAVE_GETPID 1
#define HAVE_GETTIMEOFDAY 1
#define HAVE_ISINF 1
#define HAVE_ISNAN 1
#define HAVE_STDINT_H 1
#define HAVE_SYS_TIME_H 1
#define HAVE_TIME 1
#define HAVE_UINT32_T 1
#define HAVE_UNISTD_H 1
#define TIME_WITH_SYS_TIME 1
#define SIZEOF_UNSIGNED_INT 4
#define SIZEOF_UNSIGNED_LONG 4
#define THREADLOCAL
CONFIG
cmp -s "$obj/nlopt/nlopt_config.h.new" "$obj/nlopt/nlopt_config.h" ||
  mv "$obj/nlopt/nlopt_config.h.new" "$obj/nlopt/nlopt_config.h"
rm -f "$obj/nlopt/nlopt_config.h.new"
# Its interface and helpers, and the two optimisers of calibration (the
# controlled random search and BOBYQA); web/src/nlopt_unused.c answers for
# the others, which NLopt's dispatcher names.
nlopt_sources=$(sed -n '/^set (NLOPT_SOURCES/,/^)/p' "$nlopt/CMakeLists.txt" | grep -o 'src/[^ ]*\.c' |
                grep -E '^src/(api|util)/|^src/algs/(crs|bobyqa)/')
nlopt_flags=(-O2 -I"$obj/nlopt" -I"$nlopt/src/api" -I"$nlopt/src/util")
for d in "$nlopt"/src/algs/*/; do nlopt_flags+=(-I"$d"); done
nlopt_objects=()
for s in $nlopt_sources web/src/nlopt_unused.c; do
  case "$s" in
    web/*) file="$root/$s" warnings=(-Wall -Wextra -Werror -Wno-unused-parameter) ;;
    *) file="$nlopt/$s" warnings=(-w) ;;  # NLopt's own code, as it is
  esac
  o="$obj/nlopt/$(echo "$s" | tr / _).o"
  nlopt_objects+=("$o")
  if [ ! -f "$o" ] || [ "$file" -nt "$o" ] || [ "$obj/nlopt/nlopt_config.h" -nt "$o" ]; then
    echo "emcc $s" >&2
    emcc "${nlopt_flags[@]}" "${warnings[@]}" -c "$file" -o "$o" &
    while [ "$(jobs -rp | wc -l)" -ge "${WEB_JOBS:-4}" ]; do wait -n; done
  fi
done

# The whole of the core's inputs, model, conversions and C interface (but for
# its PDF and HTML report, which needs cairo: the page makes its own), the
# report's text and JSON summaries, and the few platform adapters they use.
api=()
for s in core/api/*.cpp; do
  [ "$s" = core/api/report.cpp ] || api+=("$s")
done
sources=(
  platform/file_error.cpp platform/printable.cpp platform/heap.cpp platform/cpu_count.cpp
  platform/atomic_file.cpp platform/number_chars.cpp
  core/inputs/*.cpp core/editing/*.cpp core/model/*.cpp "${api[@]}" core/output/report.cpp
  core/output/json_output.cpp
  web/src/nlopt_linked.cpp web/src/web_calls.cpp
)
# C++ exceptions are WebAssembly's own (-fwasm-exceptions), at compile and at
# link time: the C interface catches what the core throws and answers with
# its code and message (compiled without it, a catch never runs and the
# exception reaches the page's script as a bare number), at no cost where
# nothing is thrown (emscripten's JavaScript exceptions cost the engine 40 %).
flags=(-std=c++20 -O2 -fwasm-exceptions -Wall -Wextra -Werror -DQUELMA3_PORTABLE_CHARCONV
       -include "$root/web/src/bit_cast.h" -I"$root" -I"$root/include" -isystem "$obj/include")
# Objects made with other flags are made again.
if ! printf '%s\n' "${flags[@]}" | cmp -s - "$obj/compile-flags"; then
  rm -f "$obj"/*.o
  printf '%s\n' "${flags[@]}" > "$obj/compile-flags"
fi
objects=()
for s in "${sources[@]}"; do
  o="$obj/$(echo "$s" | tr / _).o"
  objects+=("$o")
  if [ ! -f "$o" ] || [ "$s" -nt "$o" ] || [ -n "$(find core platform include web/src -name '*.h' -newer "$o" 2>/dev/null | head -1)" ]; then
    echo "em++ $s" >&2
    em++ "${flags[@]}" -c "$s" -o "$o" &
    while [ "$(jobs -rp | wc -l)" -ge "${WEB_JOBS:-4}" ]; do wait -n; done
  fi
done
wait

exports=$(grep -o 'Q3_API [^(]*\bq3_[a-z_0-9]*(' include/quelma3/quelma3.h |
          grep -o 'q3_[a-z_0-9]*' | grep -vxE 'q3_report(_multiple)?' | sed 's/.*/"_&"/' | paste -sd, -),'"_q3web_group_count","_q3web_group","_q3web_scale_group","_q3web_profile_csv","_q3web_report","_q3web_calibrate","_q3web_calibration_starts","_q3web_calibration_finish","_q3web_default_calibration_seed"'
em++ -O2 "${objects[@]}" "${nlopt_objects[@]}" -o "$out/quelma3-engine.js" \
  -sMODULARIZE=1 -sEXPORT_NAME=createQuelma3Engine -sENVIRONMENT=web,worker,node \
  -sALLOW_MEMORY_GROWTH=1 -sFILESYSTEM=0 -fwasm-exceptions \
  -sEXPORTED_FUNCTIONS="[${exports},\"_malloc\",\"_free\"]" \
  -sEXPORTED_RUNTIME_METHODS='["UTF8ToString","stringToUTF8","lengthBytesUTF8","HEAPF64","HEAPU8","HEAP32"]'
for f in web/*.html web/*.css web/*.js; do
  [ -e "$f" ] && cp "$f" "$out/"
done
node -e '
const fs = require("fs");
process.stdout.write("// The engine, compiled to WebAssembly, as base64.\n" +
  "globalThis.QUELMA3_WASM_BASE64 = \"" + fs.readFileSync(process.argv[1]).toString("base64") + "\";\n");
' "$out/quelma3-engine.wasm" > "$out/quelma3-wasm.js"
# The examples travel inside a script, so that the page opened from a file
# (where it may fetch nothing) can start from them.
node -e '
const fs = require("fs"), path = require("path");
const files = process.argv.slice(1);
const table = Object.fromEntries(files.map((f) => [path.basename(f), fs.readFileSync(f, "latin1")]));
process.stdout.write("// The bundled example rivers, one character per byte of each file.\n" +
  "export const EXAMPLES = " + JSON.stringify(table, null, 1) + ";\n");
' examples/*.qm3 > "$out/examples.js"
# One classic script for the page: a browser runs no module script from a
# file:// page, and the page must work opened from a file.
# The worker's script: the engine's glue, the calls and the worker's own
# part, carried inside the page's script as a text (see web/jobs.js).
{
  cat "$out/quelma3-engine.js"
  sed -e 's/^export //' "$out/quelma3.js"
  cat "$out/worker.js"
} > "$obj/worker-source.js"
{
  echo "// The page's script, made by scripts/build-web.sh from web/quelma3.js, the examples, web/jobs.js, web/calibration.js and web/app.js."
  echo "(async () => {"
  echo "const { makeQuelma3, COLUMNS, FIT_PROFILES } = (() => {"
  sed -e 's/^export //' "$out/quelma3.js"
  echo "return { makeQuelma3, COLUMNS, FIT_PROFILES };"
  echo "})();"
  sed -e 's/^export //' "$out/examples.js"
  node -e 'process.stdout.write("const QUELMA3_WORKER_SOURCE = " + JSON.stringify(require("fs").readFileSync(process.argv[1], "utf8")) + ";\n")' "$obj/worker-source.js"
  sed -e 's/^export //' "$out/jobs.js" "$out/calibration.js"
  grep -v '^import ' "$out/app.js"
  echo '})().catch((e) => {'
  echo '  document.getElementById("status").textContent = `The page could not start: ${e.message}`;'
  echo '  document.getElementById("status").className = "error";'
  echo '});'
} > "$out/page.js"
rm -f "$out/app.js" "$out/jobs.js" "$out/calibration.js" "$out/worker.js"
echo "built $out" >&2
