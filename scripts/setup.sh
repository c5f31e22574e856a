#!/usr/bin/env bash
# Installs the Debian 12 packages that planecut needs, by purpose, with apt-get, as root (or through
# sudo). Does nothing when they are all installed, so the other scripts call it every time.
#   scripts/setup.sh [GROUP|PACKAGE...]       without arguments: build, headless and test
# Groups: build (compile planecut and show it in a window, and its Python module), headless (the
# viewer without a display: Xvfb and the tools that drive it), test (unit tests, benchmarks,
# compiler cache), fuzz (clang for the fuzz targets), samples (tetgen, to regenerate the volume
# samples), bench (the peers the Python benchmark compares with; no script asks for it).
# Scripts source this file and call `planecut_setup GROUP...`: the run command asks for build (and
# headless without a DISPLAY), the test command for build, headless and test, the fuzz script for
# build and fuzz. A package the project comes to need belongs in the group of what needs it.

# Compilers, CMake, and the libraries of the viewer and the batch tool: OpenGL, GLU, freeglut, Xlib,
# Mesa's software renderer, Eigen, libpng (screenshots), nlohmann-json (measurement and loop files).
# libepoxy (the viewer's GL loader for vertex buffers and framebuffer objects) and meshoptimizer
# (the reduced mesh drawn while a big mesh is dragged). The Python headers, pybind11 and numpy
# for the Python module, which the build leaves out without them.
PLANECUT_BUILD_PACKAGES=(g++ make cmake libeigen3-dev libpng-dev nlohmann-json3-dev
  libglut-dev libglu1-mesa-dev libgl1-mesa-dev libgl1-mesa-dri libx11-dev
  libepoxy-dev pkg-config libmeshoptimizer-dev python3-dev pybind11-dev python3-numpy)
# The viewer on a machine without a display, driven as the real-window tests drive it.
PLANECUT_HEADLESS_PACKAGES=(xvfb xdotool imagemagick)
# Unit tests, benchmarks (with the mesh loader the STL and OBJ readers are compared with, and GNU
# time for their peak memory), the Python module's tests, and a compiler cache that the test command
# uses when present.
PLANECUT_TEST_PACKAGES=(libgtest-dev libbenchmark-dev libassimp-dev ccache time python3-pytest)
# The readers the DXF and VTK exports are checked with: dxflib, and VTK's Python modules (about
# 240 MB with the libraries they pull in, MPI and Qt among them).
PLANECUT_TEST_PACKAGES+=(libdxflib-dev python3-vtk9)
# The libFuzzer targets: clang with its sanitizer and fuzzer runtimes.
PLANECUT_FUZZ_PACKAGES=(clang-14 libclang-rt-14-dev)
# Tetrahedral meshing for scripts/make_sub_samples.sh.
PLANECUT_SAMPLES_PACKAGES=(tetgen)
# VTK's Python pipeline, which bench/python_bench.py cuts the same sweep with (scripts/setup.sh
# bench installs it).
PLANECUT_BENCH_PACKAGES=(python3-vtk9)

# Every package of every group, for scripts that want to know them all.
PLANECUT_PACKAGES=("${PLANECUT_BUILD_PACKAGES[@]}" "${PLANECUT_HEADLESS_PACKAGES[@]}"
  "${PLANECUT_TEST_PACKAGES[@]}" "${PLANECUT_FUZZ_PACKAGES[@]}" "${PLANECUT_SAMPLES_PACKAGES[@]}"
  "${PLANECUT_BENCH_PACKAGES[@]}")

# Prints the packages of the given groups (and any other word as a package name), one a line.
planecut_group_packages() {
  local w
  for w in "$@"; do
    case $w in
      build) printf '%s\n' "${PLANECUT_BUILD_PACKAGES[@]}" ;;
      headless) printf '%s\n' "${PLANECUT_HEADLESS_PACKAGES[@]}" ;;
      test) printf '%s\n' "${PLANECUT_TEST_PACKAGES[@]}" ;;
      fuzz) printf '%s\n' "${PLANECUT_FUZZ_PACKAGES[@]}" ;;
      samples) printf '%s\n' "${PLANECUT_SAMPLES_PACKAGES[@]}" ;;
      bench) printf '%s\n' "${PLANECUT_BENCH_PACKAGES[@]}" ;;
      all) printf '%s\n' "${PLANECUT_PACKAGES[@]}" ;;
      *) printf '%s\n' "$w" ;;
    esac
  done
}

# Prints a heading before a phase of a script, with the time since the script started, so that a
# log shows what runs and how long each step took:  ==> Build (release) [0m12s]
planecut_phase() {
  printf '\n==> %s [%dm%02ds]\n' "$*" $((SECONDS / 60)) $((SECONDS % 60))
}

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
  local missing=() sudo=() wanted=()
  (($# > 0)) || set -- build headless test
  mapfile -t wanted < <(planecut_group_packages "$@")
  if ! command -v dpkg-query >/dev/null 2>&1 || ! command -v apt-get >/dev/null 2>&1; then
    echo "setup: this is not a Debian system; install the equivalents of: ${wanted[*]}" >&2
    return 1
  fi
  mapfile -t missing < <(planecut_missing_packages "${wanted[@]}")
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
