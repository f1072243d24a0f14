#!/usr/bin/env bash
# Builds the browser page into the build tree and runs one of its tests:
#   run_web_tests.sh engine|browser BUILD_DIR SOURCE_DIR
# Without emscripten, node (or chromium and python3 for the browser test) the test is
# skipped (77), and fails under CI.
set -euo pipefail
kind=$1 build=$2 source=$3
need=(em++ node)
# The browser test also serves the page with python3's http.server.
[ "$kind" = browser ] && need+=(chromium python3)
for tool in "${need[@]}"; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool is missing (scripts/setup.sh installs it)" >&2
    [ -n "${CI:-}" ] && exit 1
    exit 77
  fi
done
dist="$build/web-dist"
WEB_BUILD_DIR="$build/web-objects" "$source/scripts/build-web.sh" "$dist" >/dev/null
case "$kind" in
  engine) exec node "$source/tests/web/engine_test.mjs" "$dist" "$build/quelma3" "$source" ;;
  browser) exec node "$source/tests/web/browser_test.mjs" "$dist" "$build/quelma3" "$source" ;;
esac
