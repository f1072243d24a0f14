#!/usr/bin/env bash
# Writes what every headless mode gives for the bundled rivers into one
# directory, one file per mode and river (standard output, standard error and
# exit status of each command, and the files it writes), so that two builds
# can be compared byte for byte:
#
#   scripts/headless_outputs.sh OLD/quelma3 old-out
#   scripts/headless_outputs.sh NEW/quelma3 new-out
#   diff -r old-out new-out
#
# Usage: scripts/headless_outputs.sh QUELMA3 OUTDIR [--no-calibration]
#   --no-calibration  leaves out the calibrations (the slowest part)
# Times are written as "(time)"; the thread counts are given, so that nothing
# depends on the machine or the moment.
# The whole set's digests are what tests/data/headless_outputs.sha256 pins.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
bin=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
out=$2
calibration=1
[ "${3:-}" = "--no-calibration" ] && calibration=0
mkdir -p "$out"
out=$(cd "$out" && pwd)

# Relative names, so that the texts do not depend on where the repository is.
cd "$repo"
rivers=(examples/alder_creek.qm3 examples/cedar_river.qm3 examples/cedar_river_upgrade.qm3
        tests/data/forty_reaches.qm3 tests/data/mill_creek.qm3 tests/data/mill_creek_c1.qm3
        tests/data/mill_creek_c2.qm3 tests/data/mill_creek_deposition.qm3)

# Commands run in base/run on copies in base/rivers, named ../rivers/NAME.qm3,
# so that no text depends on where the repository lies.
base=$(mktemp -d)
trap 'rm -rf "$base"' EXIT
mkdir "$base/rivers" "$base/run"
work=$base/run
for river in "${rivers[@]}"; do cp "$river" "$base/rivers/"; done

# run NAME ARGS...: the command's output, its messages and its status into
# NAME.out; files it writes into the work directory are moved beside it.
run() {
  local name=$1
  shift
  local status=0
  (cd "$work" && "$bin" "$@") >"$out/$name.out" 2>"$out/$name.err" || status=$?
  echo "$status" >"$out/$name.status"
  # Times depend on the moment.
  sed -i -E 's/, [0-9.e+-]+ s( |$)/, (time) s\1/' "$out/$name.out" "$out/$name.err"
  for f in "$work"/*; do
    [ -e "$f" ] || continue
    mv "$f" "$out/$name.$(basename "$f")"
  done
}

for river in "${rivers[@]}"; do
  r=../rivers/$(basename "$river")
  n=$(basename "$river" .qm3)
  run "$n.summary" --run "$r"
  run "$n.csv" --run "$r" --csv -
  run "$n.prn" --run "$r" --prn report.prn
  run "$n.fit" --run "$r" --fit --fit-csv fit.csv
  run "$n.sensitivity" --run "$r" --sensitivity 1=10,2=10,4=10,7=10,9=10 --csv - --prn sets.prn
  run "$n.sensitivity-bed" --run "$r" --sensitivity 3=20,6=20,8=20,11=20,12=20 --csv -
  run "$n.sensitivity-upstream" --run "$r" --sensitivity 13=30,14=30,5=15,10=15 --csv -
  run "$n.standard" --run "$r" --standard 0.5 --standard 2,30,10 --csv - --prn alloc.prn
  run "$n.discharge" --run "$r" --standard 1 --discharge 1=3.5 --csv -
  run "$n.allocate" --run "$r" --standard 0.5 --standard 2,30,10 --allocate
  run "$n.allocate-wide" --run "$r" --standard 20 --standard 60,30,10 --allocate
  run "$n.allocate-tight" --run "$r" --standard 0.05 --allocate
  run "$n.uncertainty" --run "$r" --uncertainty 300 --vary 1=0.1,4=0.3,7=0.2 --seed 11 --threads 4 \
    --csv -
  run "$n.uncertainty-standard" --run "$r" --uncertainty 200 --vary 4=0.3,13=0.2 --seed 5 --threads 3 \
    --standard 0.5 --standard 2,30,10
  run "$n.graph" --run "$r" --graph dissolved-water --png graph.png --size 320x240
  run "$n.print" --run "$r" --print page.lj --printer-type LJ --quality LOW
  if [ "$calibration" = 1 ]; then
    run "$n.calibrate" --run "$r" --calibrate 4,7 --bounds 0.2,5 --threads 2 \
      --out calibrated.qm3
  fi
done

run multiple.csv --run ../rivers/cedar_river.qm3 ../rivers/cedar_river_upgrade.qm3 \
  --csv - --prn multiple.prn
run multiple.mill --run ../rivers/mill_creek.qm3 ../rivers/mill_creek_deposition.qm3 \
  ../rivers/mill_creek_c2.qm3 --csv -
run multiple.png --run ../rivers/cedar_river.qm3 ../rivers/cedar_river_upgrade.qm3 \
  --png multiple.png
