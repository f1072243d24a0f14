#!/usr/bin/env bash
# Installs the Debian packages QUELMA3 needs to build, run and test, if missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libncurses-dev libcli11-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang tmux
  libcups2-dev cups-daemon cups-client
  libnlopt-dev
  libsdl2-dev libpng-dev console-setup-linux xvfb xdotool x11-apps
  # The library: the Python package, its tests and the cluster.
  pybind11-dev python3-dev python3-numpy python3-pandas python3-matplotlib python3-pytest
  python3-distributed
  # Vector graphs, the PDF report and its checks, JSON summaries.
  libcairo2-dev fonts-dejavu-core poppler-utils nlohmann-json3-dev
  # The tests rasterise the SVG figures to compare them with the PNG.
  librsvg2-bin
  # Locale-free number text where the standard library lacks it (the
  # WebAssembly build): shortest digits and parsing.
  libfmt-dev libfast-float-dev
  # The browser page: the core in WebAssembly, its optimiser's parser, node
  # for the module's tests and chromium for the page's.
  emscripten node-acorn nodejs chromium
  # dpkg-source unpacks Debian's source of NLopt, which the browser build
  # compiles for the page's calibration (scripts/nlopt-source.sh).
  dpkg-dev
  # Whole-process timing and instruction counts for the benchmarks.
  hyperfine valgrind
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
