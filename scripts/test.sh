#!/usr/bin/env bash
# Installs what is missing, builds planecut with its tests and runs them all with CTest: the unit tests
# and the tests that drive the real window under Xvfb. Exits non-zero when any test fails.
#   scripts/test.sh [--asan] [CTEST-ARGUMENTS...]      e.g. scripts/test.sh -L e2e
# --asan builds into build-asan with AddressSanitizer and UndefinedBehaviorSanitizer.
# PLANECUT_BUILD_DIR chooses the build folder, PLANECUT_CMAKE_ARGS adds configure options.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=scripts/setup.sh
source "$root/scripts/setup.sh"
planecut_setup

build=$root/build
config=(-DCMAKE_BUILD_TYPE=Release)
if [[ ${1:-} == --asan ]]; then
  shift
  build=$root/build-asan
  config=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLANECUT_SANITIZE=ON)
fi
build=${PLANECUT_BUILD_DIR:-$build}
read -ra extra <<<"${PLANECUT_CMAKE_ARGS:-}"
jobs=$(nproc)

cmake -S "$root" -B "$build" "${config[@]}" "${extra[@]}"
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" --output-on-failure -j "$jobs" "$@"
