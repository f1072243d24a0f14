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
#
# Then the ratios of whole processes, each pair timed side by side in one
# hyperfine run so that the machine's load falls on both (median and range of
# each, and the ratio of the medians), on the 40-reach river
# tests/data/forty_reaches.qm3:
#   --run FILE --csv -                       at most 2 x  cat FILE
#   --help                                   at most 1.5 x  /bin/true
#   --print (LaserJet, 300 dpi) to /dev/null at most 1.5 x  --run FILE --csv -
#   --uncertainty 100000, CPU time           at most 11 x  --uncertainty 10000,
#                                            with --csv and without
# With MONTE_CARLO_MILLION=1 also the peak memory of --uncertainty 1000000 with
# --csv (under 512 MB; about a minute of CPU).
# Exits 1 when a run fails or a target is missed.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
. "$repo/bench/process_common.sh"
build=${1:-$repo/build}
shift || true
if [ $# -gt 0 ]; then
  files=("$@")
else
  files=("$repo/tests/data/mill_creek.qm3" "$repo/tests/data/mill_creek_deposition.qm3")
fi

bin=$build/quelma3
need_program
need_tools hyperfine /usr/bin/time jq

make_work_dir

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

river=$repo/tests/data/forty_reaches.qm3
vary=1=0.2,4=0.3,7=0.3,9=0.5,13=0.25

# Times the commands side by side; prints each one's median and range and the
# ratio of the second's median to the first's, and checks it against `most`.
ratio() {
  local label=$1 most=$2
  shift 2
  hyperfine -N --warmup 20 --min-runs 200 --style none --export-json "$work/pair.json" -- "$@" \
    >/dev/null 2>&1 || { echo "$label: a run failed" >&2; status=1; return; }
  jq -r --arg name "$label" --argjson most "$most" '
    def ms: (. * 1000000 | round) / 1000;
    .results as $r
    | ($r[1].median / $r[0].median) as $q
    | "\($name): \($q * 100 | round / 100) (at most \($most)); "
      + "\($r[0].median | ms) ms [\($r[0].min | ms)..\($r[0].max | ms)] against "
      + "\($r[1].median | ms) ms [\($r[1].min | ms)..\($r[1].max | ms)]"' "$work/pair.json"
  if ! jq -e --argjson most "$most" \
    '.results[1].median / .results[0].median <= $most' "$work/pair.json" >/dev/null; then
    echo "  over the target" >&2
    status=1
  fi
}

# The CPU time (user + system) of a command, the median of three runs, in s.
cpu_seconds() {
  local t
  for _ in 1 2 3; do
    /usr/bin/time -f "%U %S" -o "$work/cpu.txt" "$@" >/dev/null 2>&1
    awk '{ print $1 + $2 }' "$work/cpu.txt"
  done | sort -g | sed -n 2p
}

echo
echo "Ratios of whole processes ($(basename "$river"))"
ratio "--run FILE --csv - / cat FILE" 2 "cat $river" "$bin --run $river --csv -"
ratio "--help / true" 1.5 "/bin/true" "$bin --help"
ratio "--print (LaserJet 300 dpi) / --csv -" 1.5 "$bin --run $river --csv -" \
  "$bin --run $river --print /dev/null --printer-type LJ --quality HIGH"
for csv in "" "--csv /dev/null"; do
  small=$(cpu_seconds "$bin" --run "$river" --uncertainty 10000 --vary $vary --seed 7 $csv)
  large=$(cpu_seconds "$bin" --run "$river" --uncertainty 100000 --vary $vary --seed 7 $csv)
  q=$(awk -v a="$small" -v b="$large" 'BEGIN { printf "%.2f", b / a }')
  echo "--uncertainty 100000 / 10000 CPU time${csv:+ with --csv}: $q (at most 11); $small s against $large s"
  if ! awk -v q="$q" 'BEGIN { exit !(q <= 11) }'; then
    echo "  over the target" >&2
    status=1
  fi
done
if [ "${MONTE_CARLO_MILLION:-0}" = 1 ]; then
  /usr/bin/time -v "$bin" --run "$river" --uncertainty 1000000 --vary $vary --seed 7 \
    --csv /dev/null 2>"$work/time.txt" >/dev/null
  kb=$(awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }' "$work/time.txt")
  echo "--uncertainty 1000000 --csv peak memory: $((kb / 1024)) MB (under 512)"
  [ "$kb" -lt $((512 * 1024)) ] || { echo "  over the target" >&2; status=1; }
fi
exit $status
