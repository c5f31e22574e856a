#!/usr/bin/env bash
# Installs what is missing, builds planecut with its tests and runs them all with CTest: the unit tests
# and the tests that drive the real window under Xvfb. Exits non-zero when any test fails.
#   scripts/test.sh [--asan] [CTEST-ARGUMENTS...]      e.g. scripts/test.sh -L e2e
# --asan builds into build-asan with AddressSanitizer and UndefinedBehaviorSanitizer; any sanitizer
# report fails the test that caused it. Leaks fail the unit tests and the headless tools they run;
# the real-window tests run without leak detection, as the OpenGL driver's memory can no longer be
# told from planecut's once the driver has been unloaded at exit.
# The Python module's tests (pytest) run in the release build only: the sanitizer build leaves the
# module out, which Python would load only with the sanitizer's runtime preloaded.
# PLANECUT_BUILD_DIR chooses the build folder, PLANECUT_CMAKE_ARGS adds configure options.
# PLANECUT_FUZZ_SECONDS: after the tests pass, scripts/fuzz.sh replays the committed fuzz inputs and
# fuzzes every target that many seconds (0: replay only). Unset, it is 20 under CI (CI=true) and
# no fuzzing otherwise; set it empty to skip.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=scripts/setup.sh
source "$root/scripts/setup.sh"
build=$root/build
config=(-DCMAKE_BUILD_TYPE=Release -DPLANECUT_TESTS=ON -DPLANECUT_BENCH=ON)
what="release"
if [[ ${1:-} == --asan ]]; then
  shift
  build=$root/build-asan
  # The benchmarks run no test: the sanitizer build leaves them out.
  config=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLANECUT_SANITIZE=ON -DPLANECUT_TESTS=ON -DPLANECUT_BENCH=OFF)
  what="AddressSanitizer and UndefinedBehaviorSanitizer"
  asan=1
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
fi
build=${PLANECUT_BUILD_DIR:-$build}
read -ra extra <<<"${PLANECUT_CMAKE_ARGS:-}"
jobs=$(nproc)

fuzz_seconds=${PLANECUT_FUZZ_SECONDS-}
if [[ -z ${PLANECUT_FUZZ_SECONDS+set} && ${CI:-} == true ]]; then fuzz_seconds=20; fi

planecut_phase "Packages: build, headless and test tools"
planecut_setup build headless test
# A second build of the same sources (after a pull, or the next CI run on this machine) compiles
# only what changed.
if command -v ccache >/dev/null 2>&1; then
  config+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  # Paths relative to the clone and no build folder in the key of a debug-info object, so that a
  # clone in another folder (each CI run makes a fresh one) still finds what an earlier one compiled.
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-true}
fi

planecut_phase "Configure and build ($what) in ${build#"$root"/}"
cmake -S "$root" -B "$build" "${config[@]}" "${extra[@]}"
cmake --build "$build" -j "$jobs"
if ((${asan:-0})); then
  status=0
  planecut_phase "Unit tests and the batch tool ($what, with leak detection)"
  ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1} \
    ctest --test-dir "$build" --output-on-failure -j "$jobs" -LE e2e "$@" || status=1
  # The whole-picture comparisons (label "pictures") draw what the other window tests draw and
  # run in the release build only.
  planecut_phase "Real-window tests ($what, without the whole-picture comparisons)"
  ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0} \
    ctest --test-dir "$build" --output-on-failure -j "$jobs" -L e2e -LE pictures "$@" || status=1
  ((status == 0)) || exit 1
else
  planecut_phase "Tests: unit and real-window ($what)"
  ctest --test-dir "$build" --output-on-failure -j "$jobs" "$@"
fi
if [[ -n $fuzz_seconds ]]; then
  planecut_phase "Fuzzing: replay of the committed inputs, then ${fuzz_seconds} s per target"
  PLANECUT_FUZZ_JOBS=${PLANECUT_FUZZ_JOBS:-$jobs} "$root/scripts/fuzz.sh" "$fuzz_seconds"
fi
planecut_phase "Done"
