#!/usr/bin/env bash
# Times whole headless runs of the run modes on the 40-reach complexity-3
# river (tests/data/forty_reaches.qm3), from process start to exit: a
# sensitivity analysis of five groups (11 sets) with its CSV, the same with
# its ".prn" report, and one calibration run for comparison.
#
# Usage: bench/run_modes_process.sh [BUILD_DIR]
#   BUILD_DIR  where the quelma3 executable is (default: build); use a normal
#              (not sanitizer) build
#
# Needs hyperfine and jq. The target is on the computation: under 1 ms per
# set, so the analysis should take at most about 11 ms more than one run.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
. "$repo/bench/process_common.sh"
build=${1:-$repo/build}
bin=$build/quelma3
river=$repo/tests/data/forty_reaches.qm3
need_program
need_tools hyperfine jq
make_work_dir

measure() {
  local label=$1
  shift
  if ! "$bin" "$@" >/dev/null; then
    echo "the run \"$*\" failed" >&2
    exit 1
  fi
  hyperfine -N --warmup 10 --min-runs 100 --style none \
    --export-json "$work/times.json" -- "$bin $*" >/dev/null 2>&1
  printf '%-48s %7.2f ms (sd %.2f)\n' "$label" \
    "$(jq '.results[0].mean * 1000' "$work/times.json")" \
    "$(jq '.results[0].stddev * 1000' "$work/times.json")"
}

measure "calibration run, CSV" --run "$river" --csv "$work/one.csv"
measure "sensitivity analysis, 11 sets, CSV" \
  --run "$river" --sensitivity 1=10,2=10,4=10,7=10,9=10 --csv "$work/sets.csv"
measure "sensitivity analysis, 11 sets, .prn report" \
  --run "$river" --sensitivity 1=10,2=10,4=10,7=10,9=10 --prn "$work/sets.prn"
