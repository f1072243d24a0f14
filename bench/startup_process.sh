#!/usr/bin/env bash
# The start-up of the program as ratios of whole processes, each pair timed
# side by side (hyperfine -N, no shell) in several rounds, so that the load of
# a shared machine falls on both commands of a pair alike:
#   quelma3 --help                 at most 1.5 x  /bin/true
#   quelma3 --run FILE --csv -     at most 2 x    cat FILE
# on the 40-reach river tests/data/forty_reaches.qm3.
#
# Usage: bench/startup_process.sh [BUILD_DIR] [ROUNDS] [RUNS]
#   BUILD_DIR  where the quelma3 executable is (default: build); use a normal
#              (not sanitizer) build
#   ROUNDS     hyperfine invocations per pair (default 5)
#   RUNS       runs of each command per round (default 1000)
#
# Prints, for each pair, each command's median and range over all its runs,
# and the ratio of the medians in each round with the median and range of
# those ratios. Exits 1 when a run fails or the median ratio misses its target.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
. "$repo/bench/process_common.sh"
build=${1:-$repo/build}
rounds=${2:-5}
runs=${3:-1000}
bin=$build/quelma3
river=$repo/tests/data/forty_reaches.qm3
need_program
need_tools hyperfine jq
make_work_dir
status=0

# The program is timed as installed, a copy: the file the linker writes takes
# some page faults more to start (about 0.1 ms here), whatever is in it.
cp "$bin" "$work/quelma3"
bin=$work/quelma3

# Times `base` and `command` side by side in `rounds` rounds; `most` is the
# target of the ratio command / base.
pair() {
  local label=$1 most=$2 base=$3 command=$4
  "$bin" --help >/dev/null
  for ((r = 1; r <= rounds; r++)); do
    hyperfine -N --warmup 50 --runs "$runs" --style none \
      --export-json "$work/round$r.json" -- "$base" "$command" >/dev/null 2>&1 ||
      { echo "$label: a run failed" >&2; status=1; return; }
  done
  jq -rs --arg name "$label" --argjson most "$most" '
    def ms: (. * 1000000 | round) / 1000;
    def median: sort | if length % 2 == 1 then .[length / 2 | floor]
                       else (.[length / 2 - 1] + .[length / 2]) / 2 end;
    def summary($i): [.[].results[$i].times[]] as $t
      | "\($t | median | ms) ms [\($t | min | ms)..\($t | max | ms)]";
    [.[] | .results[1].median / .results[0].median] as $q
    | "\($name): \($q | median * 1000 | round / 1000) [\($q | min * 1000 | round / 1000)"
      + "..\($q | max * 1000 | round / 1000)] over \(length) rounds (at most \($most))\n"
      + "  \(.[0].results[0].command): \(summary(0))\n"
      + "  \(.[0].results[1].command): \(summary(1))"' "$work"/round*.json
  if ! jq -es --argjson most "$most" '
      [.[] | .results[1].median / .results[0].median] | sort
      | (if length % 2 == 1 then .[length / 2 | floor]
         else (.[length / 2 - 1] + .[length / 2]) / 2 end) <= $most' \
      "$work"/round*.json >/dev/null; then
    echo "  over the target" >&2
    status=1
  fi
  rm -f "$work"/round*.json
}

pair "--help / true" 1.5 /bin/true "$bin --help"
pair "--run FILE --csv - / cat FILE" 2 "cat $river" "$bin --run $river --csv -"
exit $status
