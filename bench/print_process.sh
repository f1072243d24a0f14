#!/usr/bin/env bash
# Times a whole printed-graph process against a whole CSV process of the same
# river, side by side in one hyperfine run so that the machine's load falls on
# both: the median and range of each and the ratio of the medians.
#
# Usage: bench/print_process.sh [BUILD_DIR] [FILE.qm3] [RUNS] [ROUNDS]
#   BUILD_DIR  where the quelma3 executable is (default: build); use a normal
#              (not sanitizer) build
#   FILE.qm3   the river (default: tests/data/forty_reaches.qm3)
#   RUNS       runs of each command in a round (default: 50)
#   ROUNDS     rounds (default: 20)
#
# Target: --print (LaserJet, 300 dpi) at most 1.5 x --csv -, as the median of
# the rounds' ratios of medians. The Epson pages
# at their highest resolution are timed beside them for information.
# Exits 1 when a run fails or the target is missed.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
. "$repo/bench/process_common.sh"
build=${1:-$repo/build}
river=${2:-$repo/tests/data/forty_reaches.qm3}
runs=${3:-50}
rounds=${4:-20}
bin=$build/quelma3
need_program
need_tools hyperfine jq
make_work_dir

# -N runs each command without a shell; both write to /dev/null (hyperfine
# sends standard output there), so only the program is timed. The commands
# are timed in several rounds, all of them in each round, so that a change in
# the machine's load between one command's runs and the next's evens out.
commands=("$bin --run $river --csv -"
          "$bin --run $river --print /dev/null --printer-type LJ --quality HIGH"
          "$bin --run $river --print /dev/null --printer-type LQ --quality HIGH"
          "$bin --run $river --print /dev/null --printer-type FX --quality HIGH")
for round in $(seq "$rounds"); do
  hyperfine -N --warmup 10 --runs "$runs" --style none --export-json "$work/round$round.json" \
    -- "${commands[@]}" >/dev/null 2>&1 || { echo "a run failed" >&2; exit 1; }
done

echo "Whole processes, $(basename "$river"), $rounds rounds of $runs runs each:"
echo "median [min..max] of all runs; ratio: median [min..max] of the rounds' ratios of medians"
jq -s -r '
  def ms: (. * 1000000 | round) / 1000;
  def median: sort | if length % 2 == 1 then .[length / 2 | floor]
                     else (.[length / 2 - 1] + .[length / 2]) / 2 end;
  # Every run of command i over all rounds; the ratio of the medians of each
  # round to the first command'"'"'s.
  (.[0].results | length) as $n
  | [range(0; $n) as $i | [.[] | .results[$i].times[]]] as $all
  | [range(0; $n) as $i | [.[] | .results[$i].median / .results[0].median]] as $rounds
  | ["--csv -", "--print LaserJet 300 dpi", "--print Epson LQ 360 dpi", "--print Epson FX 240 dpi"]
    as $names
  | (range(0; $n) as $i
     | "  \($names[$i] | . + " " * (26 - length))\($all[$i] | median | ms) ms "
       + "[\($all[$i] | min | ms)..\($all[$i] | max | ms)]"
       + (if $i > 0 then
            "   \($rounds[$i] | median * 100 | round / 100) x --csv - "
            + "[\($rounds[$i] | min * 100 | round / 100)..\($rounds[$i] | max * 100 | round / 100)]"
          else "" end)),
    (if ($rounds[1] | median) <= 1.5 then "target met: LaserJet at most 1.5 x --csv -"
     else "TARGET MISSED: LaserJet over 1.5 x --csv -" end)
' "$work"/round*.json | tee "$work/report.txt"
! grep -q "TARGET MISSED" "$work/report.txt"
