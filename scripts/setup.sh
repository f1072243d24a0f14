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
