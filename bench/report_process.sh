#!/usr/bin/env bash
# Times the whole process of --report, from start to exit, for a calibration
# run of the 40-reach complexity-3 river with 50 observations
# (tests/data/forty_reaches_observed.qm3): the PDF report and the web page.
#
# Usage: bench/report_process.sh [BUILD_DIR]
#   BUILD_DIR  where the quelma3 executable is (default: build); use a normal
#              (not sanitizer) build
#
# Needs hyperfine and jq. The target: under 200 ms.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
. "$repo/bench/process_common.sh"
build=${1:-$repo/build}
bin=$build/quelma3
river=$repo/tests/data/forty_reaches_observed.qm3
need_program
need_tools hyperfine jq
make_work_dir

for out in report.pdf report.html; do
  "$bin" --run "$river" --report "$work/$out" >/dev/null
  hyperfine -N --warmup 5 --min-runs 50 --style none \
    --export-json "$work/times.json" -- "$bin --run $river --report $work/$out" >/dev/null 2>&1
  printf '%-14s median %7.2f ms, min %7.2f ms, max %7.2f ms\n' "$out" \
    "$(jq '.results[0].median * 1000' "$work/times.json")" \
    "$(jq '.results[0].min * 1000' "$work/times.json")" \
    "$(jq '.results[0].max * 1000' "$work/times.json")"
done
