#!/usr/bin/env bash
# Installs what is missing, builds the viewer (Release, into build/) and opens a mesh in it, by
# default samples/torus.off. With no display it runs the viewer under Xvfb, waits for the first frames,
# saves a screenshot (out/screenshot.png, or $PLANECUT_SCREENSHOT), prints the viewer's output and
# where the picture is, and stops the viewer and Xvfb.
#   scripts/run.sh [MESH [lx ly lz hx hy hz]]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=scripts/setup.sh
source "$root/scripts/setup.sh"
# Only what building and showing need; Xvfb and the tools that drive it only without a display.
if [[ -n ${DISPLAY:-} ]]; then planecut_setup build; else planecut_setup build headless; fi

build=${PLANECUT_BUILD_DIR:-$root/build}
config=(-DCMAKE_BUILD_TYPE=Release)
# The test tools are not installed here: configure the tests and benchmarks only where they are.
[[ -z $(planecut_missing_packages libgtest-dev) ]] || config+=(-DPLANECUT_TESTS=OFF)
[[ -z $(planecut_missing_packages libbenchmark-dev) ]] || config+=(-DPLANECUT_BENCH=OFF)
if command -v ccache >/dev/null 2>&1; then config+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
cmake -S "$root" -B "$build" "${config[@]}"
cmake --build "$build" --target planecut -j "$(nproc)"
viewer=$build/app/planecut

if (($# == 0)); then
  set -- "$root/samples/torus.off"
fi
if [[ -n ${DISPLAY:-} ]]; then
  exec "$viewer" "$@"
fi

shot=${PLANECUT_SCREENSHOT:-$root/out/screenshot.png}
mkdir -p "$(dirname "$shot")"
echo "run: no DISPLAY; running the viewer under Xvfb"
# The driver of the real-window tests does the work; the viewer runs in the current folder.
(
  export PLANECUT_BIN=$viewer PLANECUT_SOURCE_DIR=$root E2E_WORKDIR=$PWD E2E_QUIET=1
  # shellcheck source=tests/e2e/lib.sh
  source "$root/tests/e2e/lib.sh"
  trap - INT  # Ctrl-C: just stop, the driver's clean-up still runs
  start_viewer "$@"
  wait_first_frame
  screenshot "$shot" >/dev/null
  key Escape
  expect_exit 0
  cat "$E2E_STDOUT"
)
echo "run: screenshot saved to $shot"
