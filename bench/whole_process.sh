#!/usr/bin/env bash
# Times a whole headless run, `quelma3 --run FILE --csv OUT`, from process start
# to exit, and measures its peak memory (maximum resident set size).
#
# Usage: bench/whole_process.sh [BUILD_DIR] [FILE.qm3 ...]
#   BUILD_DIR  where the quelma3 executable is (default: build); use a normal
#              (not sanitizer) build
#   FILE.qm3   input files to run (default: the river fixtures in tests/data)
#
# Targets: under 5 ms wall time (mean) and under 10 MB peak memory per run.
# Exits 1 when a run fails or a target is missed.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$repo/build}
shift || true
if [ $# -gt 0 ]; then
  files=("$@")
else
  files=("$repo/tests/data/mill_creek.qm3" "$repo/tests/data/mill_creek_deposition.qm3")
fi

bin=$build/quelma3
if [ ! -x "$bin" ]; then
  echo "no quelma3 executable in $build" >&2
  exit 1
fi
for tool in hyperfine /usr/bin/time jq; do
  command -v "$tool" >/dev/null || { echo "$tool is needed" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

target_ms=5
target_kb=$((10 * 1024))
status=0

# Times one file with its CSV written into `outdir`; prints one line.
measure() {
  local file=$1 outdir=$2 label=$3
  local csv=$outdir/quelma3-bench-$$.csv
  if ! "$bin" --run "$file" --csv "$csv"; then
    echo "the run of $file failed" >&2
    status=1
    return
  fi

  # -N runs the command without a shell, so only the program is timed.
  hyperfine -N --warmup 20 --min-runs 300 --style none \
    --export-json "$work/times.json" -- "$bin --run $file --csv $csv" >/dev/null 2>&1
  local mean_ms stddev_ms
  mean_ms=$(jq '.results[0].mean * 1000' "$work/times.json")
  stddev_ms=$(jq '.results[0].stddev * 1000' "$work/times.json")

  # The largest resident set of several runs.
  local peak_kb=0 kb
  for _ in 1 2 3 4 5; do
    /usr/bin/time -v "$bin" --run "$file" --csv "$csv" 2>"$work/time.txt" >/dev/null
    kb=$(awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }' "$work/time.txt")
    [ "$kb" -gt "$peak_kb" ] && peak_kb=$kb
  done
  rm -f "$csv"

  printf '%-28s %-14s %9.3f %9.3f %9.2f\n' "$(basename "$file")" "$label" "$mean_ms" \
    "$stddev_ms" "$(awk -v k="$peak_kb" 'BEGIN { print k / 1024 }')"
  if ! awk -v m="$mean_ms" -v t="$target_ms" 'BEGIN { exit !(m < t) }'; then
    echo "  over the $target_ms ms target" >&2
    status=1
  fi
  if [ "$peak_kb" -ge "$target_kb" ]; then
    echo "  over the 10 MB target" >&2
    status=1
  fi
}

# The CSV is written through a temporary file that is flushed to disk before
# it is renamed, so the disk's flush time is part of a run. Where a memory file
# system is at hand the run is timed there too, which shows the program's own
# share.
printf '%-28s %-14s %9s %9s %9s\n' "file" "CSV on" "mean ms" "sd ms" "peak MB"
for file in "${files[@]}"; do
  measure "$file" "$work" "disk"
  if [ -d /dev/shm ] && [ -w /dev/shm ]; then
    measure "$file" /dev/shm "memory (shm)"
  fi
done
exit $status
