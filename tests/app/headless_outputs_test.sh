#!/usr/bin/env bash
# Every headless mode on the bundled rivers gives the bytes pinned in
# tests/data/headless_outputs.sha256: the profiles, the CSV and ".prn" files,
# the allocations, the Monte Carlo bands, the graphs and the printer pages.
# A change of any of them shows here. After a deliberate change of what the
# program writes, pin the new bytes with
#   scripts/headless_outputs.sh build/quelma3 OUT
#   (cd OUT && sha256sum *) > tests/data/headless_outputs.sha256
#
# Usage: tests/app/headless_outputs_test.sh QUELMA3
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$repo/scripts/headless_outputs.sh" "$1" "$out/outputs"
cd "$out/outputs"
expected=$repo/tests/data/headless_outputs.sha256
status=0
sha256sum --quiet -c "$expected" || status=1
# Outputs the pinned list does not name (a new mode's, or a renamed file).
extra=$(comm -13 <(awk '{print $2}' "$expected" | sort) <(ls | sort))
if [ -n "$extra" ]; then
  echo "outputs not pinned: $extra"
  status=1
fi
exit $status
