#!/usr/bin/env bash
# Installs what is missing, builds both programs (Release, into build/: the viewer
# build/app/planecut and the batch tool build/app/planecut-batch) and opens a mesh in the viewer,
# by default samples/torus.off. With no display it runs the viewer under Xvfb, waits for the first
# frames, saves a screenshot (out/screenshot.png, or $PLANECUT_SCREENSHOT), prints the viewer's
# output and where the picture is, and stops the viewer and Xvfb.
#   scripts/run.sh [MESH [lx ly lz hx hy hz]]
# Each phase starts with a heading and the time since the start; apt-get's output goes to
# build/setup.log and is shown only when it fails.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=scripts/setup.sh
source "$root/scripts/setup.sh"
build=${PLANECUT_BUILD_DIR:-$root/build}

# Only what building and showing need; Xvfb and the tools that drive it only without a display.
groups=(build)
[[ -n ${DISPLAY:-} ]] || groups+=(headless)
planecut_phase "Packages: ${groups[*]}"
mkdir -p "$build"
log=$build/setup.log
mapfile -t wanted < <(planecut_group_packages "${groups[@]}")
mapfile -t missing < <(planecut_missing_packages "${wanted[@]}")
if ((${#missing[@]} == 0)); then
  echo "run: every package is installed"
else
  echo "run: installing ${missing[*]} (apt-get's output: ${log#"$PWD"/})"
  if ! planecut_setup "${groups[@]}" >"$log" 2>&1; then
    cat "$log" >&2
    echo "run: installing the packages failed (the output above is also in $log)" >&2
    exit 1
  fi
fi

config=(-DCMAKE_BUILD_TYPE=Release)
# The test tools are not installed here: configure the tests and benchmarks only where they are.
[[ -z $(planecut_missing_packages libgtest-dev) ]] || config+=(-DPLANECUT_TESTS=OFF)
[[ -z $(planecut_missing_packages libbenchmark-dev) ]] || config+=(-DPLANECUT_BENCH=OFF)
if command -v ccache >/dev/null 2>&1; then config+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
planecut_phase "Configure and build (release) in ${build#"$root"/}: planecut, planecut-batch"
cmake -S "$root" -B "$build" "${config[@]}"
# With their manual pages, so that `cmake --install` finds everything it installs.
cmake --build "$build" --target planecut planecut-batch planecut-manual planecut-batch-manual \
  -j "$(nproc)"
viewer=$build/app/planecut
echo "run: built $viewer and $build/app/planecut-batch" \
  "(cmake --install ${build#"$PWD"/} --prefix ~/.local installs them into ~/.local/bin)"

if (($# == 0)); then
  set -- "$root/samples/torus.off"
fi
if [[ -n ${DISPLAY:-} ]]; then
  planecut_phase "Viewer: $1"
  exec "$viewer" "$@"
fi

shot=${PLANECUT_SCREENSHOT:-$root/out/screenshot.png}
mkdir -p "$(dirname "$shot")"
planecut_phase "Viewer under Xvfb (no DISPLAY): $1"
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
