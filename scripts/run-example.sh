#!/usr/bin/env bash
# Sets everything up and starts QUELMA3 on the bundled example river.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
# Only the program: the tests and benchmarks are not needed to run it.
BUILD_TARGET=quelma3 scripts/build.sh
exec "${BUILD_DIR:-build}/quelma3" examples/cedar_river.qm3
