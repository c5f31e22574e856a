#!/usr/bin/env bash
# Installs the Debian 12 packages that planecut needs to build, test and run, with apt-get, as root
# (or through sudo). Does nothing when they are all installed, so the other scripts call it every time.
#   scripts/setup.sh [EXTRA-PACKAGE...]
# Scripts source this file and call `planecut_setup [EXTRA-PACKAGE...]`. A package the project comes to
# need belongs in PLANECUT_PACKAGES, in the group of what needs it.

PLANECUT_PACKAGES=(
  # compilers and build
  g++ make cmake
  # unit tests, benchmarks, numerics
  libgtest-dev libbenchmark-dev libeigen3-dev
  # measurement and loop files (JSON)
  nlohmann-json3-dev
  # the viewer: OpenGL, GLU, freeglut, and Mesa's software renderer
  libglut-dev libglu1-mesa-dev libgl1-mesa-dev libgl1-mesa-dri
  # the viewer's GL loader (vertex buffers, framebuffer objects) and mesh simplification
  libepoxy-dev pkg-config libmeshoptimizer-dev
  # the real-window tests and the run command without a display
  xvfb xdotool imagemagick
  # tetrahedral meshes for the volume samples
  tetgen
  # fuzz targets and sanitizer builds with clang
  clang-14 libclang-rt-14-dev
  # benchmarks: the mesh loader the STL and OBJ readers are compared with
  libassimp-dev
)

# Prints the given packages that are not installed, one a line.
planecut_missing_packages() {
  local p installed
  # dpkg-query fails when it knows one of them not at all, but still reports on the others.
  installed=" $(dpkg-query -W -f='${Package}=${db:Status-Status} ' "$@" 2>/dev/null || true) "
  for p in "$@"; do
    [[ $installed == *" $p=installed "* ]] || echo "$p"
  done
}

planecut_setup() {
  local missing=() sudo=()
  if ! command -v dpkg-query >/dev/null 2>&1 || ! command -v apt-get >/dev/null 2>&1; then
    echo "setup: this is not a Debian system; install the equivalents of: ${PLANECUT_PACKAGES[*]} $*" >&2
    return 1
  fi
  mapfile -t missing < <(planecut_missing_packages "${PLANECUT_PACKAGES[@]}" "$@")
  ((${#missing[@]} > 0)) || return 0
  if ((EUID != 0)); then
    if command -v sudo >/dev/null 2>&1; then
      sudo=(sudo)
    else
      echo "setup: missing packages: ${missing[*]}; run scripts/setup.sh as root" >&2
      return 1
    fi
  fi
  echo "setup: installing ${missing[*]}"
  # The package lists of a fresh machine are empty or old: refresh them before installing.
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q &&
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}" ||
    { echo "setup: apt-get failed" >&2; return 1; }
  mapfile -t missing < <(planecut_missing_packages "${missing[@]}")
  if ((${#missing[@]} > 0)); then
    echo "setup: still missing after apt-get: ${missing[*]}" >&2
    return 1
  fi
}

if [[ ${BASH_SOURCE[0]} == "$0" ]]; then
  set -euo pipefail
  planecut_setup "$@"
fi
