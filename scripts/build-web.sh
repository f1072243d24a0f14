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
ln -sfn /usr/include/nlopt.h "$obj/include/nlopt.h"  # its types; nothing of it is linked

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
  web/src/nlopt_absent.cpp web/src/web_calls.cpp
)
flags=(-std=c++20 -O2 -Wall -Wextra -Werror -DQUELMA3_PORTABLE_CHARCONV
       -include "$root/web/src/bit_cast.h" -I"$root" -I"$root/include" -isystem "$obj/include")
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
          grep -o 'q3_[a-z_0-9]*' | grep -vx q3_report | sed 's/.*/"_&"/' | paste -sd, -),'"_q3web_group_count","_q3web_group","_q3web_scale_group","_q3web_profile_csv","_q3web_report"'
em++ -O2 "${objects[@]}" -o "$out/quelma3-engine.js" \
  -sMODULARIZE=1 -sEXPORT_NAME=createQuelma3Engine -sENVIRONMENT=web,worker,node \
  -sALLOW_MEMORY_GROWTH=1 -sFILESYSTEM=0 -sDISABLE_EXCEPTION_CATCHING=0 \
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
{
  echo "// The page's script, made by scripts/build-web.sh from web/quelma3.js, the examples and web/app.js."
  echo "(async () => {"
  echo "const { makeQuelma3, COLUMNS, FIT_PROFILES } = (() => {"
  sed -e 's/^export //' "$out/quelma3.js"
  echo "return { makeQuelma3, COLUMNS, FIT_PROFILES };"
  echo "})();"
  sed -e 's/^export //' "$out/examples.js"
  grep -v '^import ' "$out/app.js"
  echo '})().catch((e) => {'
  echo '  document.getElementById("status").textContent = `The page could not start: ${e.message}`;'
  echo '  document.getElementById("status").className = "error";'
  echo '});'
} > "$out/page.js"
rm -f "$out/app.js"
echo "built $out" >&2
