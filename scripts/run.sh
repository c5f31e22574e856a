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
planecut_setup

build=${PLANECUT_BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release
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
