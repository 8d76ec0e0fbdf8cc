#!/usr/bin/env bash
# Installs the Debian 12 packages Quarnel needs to build, test and run.
# Runs as root (or through sudo when available); installs only what is missing.
set -euo pipefail

# VTK's Python modules (vtk, vtkmodules) for the readback tests come with
# python3-paraview, which pvbatch needs: Debian 12's python3-vtk9 conflicts
# with it (installing either removes the other), so only one is listed.
PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev libqt6opengl6-dev libglu1-mesa-dev libgl1-mesa-dri
  xvfb xauth x11-apps imagemagick xdotool
  fonts-wine fonts-liberation2
  clang-14 clang-format-14 libclang-rt-14-dev valgrind time
  nlohmann-json3-dev qt6-charts-dev qt6-l10n-tools qt6-tools-dev qt6-translations-l10n
  libopenmpi-dev openmpi-bin python3-pandas paraview python3-paraview
  libhwy-dev libxcb1-dev
  python3-dev python3-numpy pybind11-dev python3-pybind11 python3-pytest python3-matplotlib
  help2man lintian desktop-file-utils python3-venv python3-setuptools python3-wheel
  python3-nbclient python3-nbformat python3-ipykernel
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
