#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang, AddressSanitizer and UndefinedBehaviorSanitizer,
# replays every committed regression input and seed of each target, then fuzzes each target in turn.
#   scripts/fuzz.sh [SECONDS] [TARGET...]     e.g. scripts/fuzz.sh 600 ply_reader_fuzz
# SECONDS is the fuzzing CPU time per target (default 60); 0 only replays. TARGET is a target name
# (ply_reader_fuzz) or the start of one (ply); without targets every target runs.
# An input that crashes, leaks, hangs or runs out of memory is saved in fuzz/regressions/<target>/
# and the script exits non-zero; fix the fault and commit the input under a name that tells what
# it was. The corpus grown while fuzzing stays in the build folder (not committed).
# Fuzzers run at the lowest priority (nice 19). PLANECUT_FUZZ_BUILD_DIR chooses the build folder
# (default build-fuzz); PLANECUT_FUZZ_ARGS adds libFuzzer options; PLANECUT_FUZZ_JOBS runs that many
# targets at a time (default 1).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=scripts/setup.sh
source "$root/scripts/setup.sh"
planecut_setup build fuzz

seconds=60
if [[ ${1:-} =~ ^[0-9]+$ ]]; then
  seconds=$1
  shift
elif [[ -n ${1:-} && ${1:-} != [a-z]* ]]; then
  echo "usage: scripts/fuzz.sh [SECONDS] [TARGET...]" >&2
  exit 2
fi
build=${PLANECUT_FUZZ_BUILD_DIR:-$root/build-fuzz}
read -ra extra_args <<<"${PLANECUT_FUZZ_ARGS:-}"

# Two runs of this script may share the build folder (say, two sets of targets side by side);
# the lock keeps their builds from writing the same files at once.
mkdir -p "$build"
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-true}
fi
(
  flock 9
  cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" \
    -DPLANECUT_FUZZ=ON -DPLANECUT_VIEWER=OFF -DPLANECUT_TESTS=OFF -DPLANECUT_BENCH=OFF >/dev/null
  nice -n 19 cmake --build "$build" -j "$(nproc)"
) 9>"$build/.build-lock"

all=()
for src in "$root"/fuzz/*_fuzz.cpp; do all+=("$(basename "$src" .cpp)"); done
targets=()
if (($# == 0)); then
  targets=("${all[@]}")
else
  for want in "$@"; do
    found=0
    for t in "${all[@]}"; do
      if [[ $t == "$want"* ]]; then targets+=("$t"); found=1; fi
    done
    ((found)) || { echo "fuzz: no target named $want (targets: ${all[*]})" >&2; exit 2; }
  done
fi

# Sanitizer reports must end the run with the input saved; leaks count as findings.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
# A reader that needs seconds for one input of a few kilobytes has a loop that does not end.
# An input of a few kilobytes that makes a reader allocate hundreds of megabytes has a count that
# was not checked against the file size.
common=(-close_fd_mask=1 -timeout=25 -rss_limit_mb=2048 -malloc_limit_mb=512)

logs=$build/logs
mkdir -p "$logs"

# Replays and fuzzes one target; its one-line result goes to $logs/<target>.result, starting with
# "ok" or "FAIL".
fuzz_target() {
  local t=$1 bin=$build/fuzz/$1 regress=$root/fuzz/regressions/$1 seeds=$root/fuzz/corpus/$1
  local work=$build/corpus/$1 result=$logs/$1.result
  mkdir -p "$regress" "$work"

  # Replay: every committed input runs once; any failure is a regression.
  local inputs=() f
  for f in "$regress"/* "$seeds"/*; do [[ -f $f ]] && inputs+=("$f"); done
  if ((${#inputs[@]} > 0)); then
    if ! nice -n 19 "$bin" "${common[@]}" "${inputs[@]}" >"$logs/$t.replay.log" 2>&1; then
      echo "fuzz: $t fails on a committed input:"
      grep -E "^Running: |ERROR|runtime error|invariant broken|SUMMARY" "$logs/$t.replay.log" |
        tail -n 6 || true
      echo "FAIL $t: replay of the committed inputs fails, log $logs/$t.replay.log" >"$result"
      return
    fi
  fi
  if ((seconds == 0)); then
    echo "ok   $t: replay of ${#inputs[@]} inputs" >"$result"
    return
  fi

  local dict=()
  [[ -f $root/fuzz/$t.dict ]] && dict=(-dict="$root/fuzz/$t.dict")
  echo "fuzz: $t for ${seconds} CPU seconds"
  # The budget is CPU time: on a shared machine a fuzzer may get a fraction of a core, and what
  # counts is how long it explored. Wall time is capped at four times the budget. SIGINT ends
  # libFuzzer cleanly, with its final statistics and exit status 72. `times` in the subshell
  # reports the CPU time of its child, the fuzzer: user, then system.
  (
    rc=0
    nice -n 19 "$bin" "${common[@]}" "${dict[@]}" -max_total_time=$((4 * seconds)) \
      -print_final_stats=1 -artifact_prefix="$regress/" "${extra_args[@]}" \
      "$work" "$seeds" >"$logs/$t.log" 2>&1 &
    pid=$!
    stopped=0
    budget=$((seconds * $(getconf CLK_TCK)))
    while kill -0 "$pid" 2>/dev/null; do
      ticks=$(awk '{print $14 + $15}' "/proc/$pid/stat" 2>/dev/null || echo 0)
      if ((ticks >= budget)); then
        kill -INT "$pid" 2>/dev/null && stopped=1
        break
      fi
      sleep 1
    done
    wait "$pid" || rc=$?
    if ((stopped && rc == 72)) && grep -q "libFuzzer: run interrupted" "$logs/$t.log"; then rc=0; fi
    echo "$rc" >"$logs/$t.rc"
    times >"$logs/$t.times"
  )
  local rc user execs
  rc=$(cat "$logs/$t.rc")
  read -r user sys < <(tail -n 1 "$logs/$t.times")
  execs=$(awk '/stat::number_of_executed_units/ {print $2}' "$logs/$t.log" | tail -n 1)
  execs=${execs:-0}
  if [[ $rc != 0 ]]; then
    echo "fuzz: $t found a fault; input saved in fuzz/regressions/$t/:"
    grep -E "ERROR|runtime error|invariant broken|SUMMARY|Test unit written" "$logs/$t.log" |
      tail -n 6 || true
    echo "FAIL $t: a fault after $execs executions, log $logs/$t.log" >"$result"
  else
    echo "ok   $t: $execs executions in ${seconds} CPU seconds (user ${user:-?}, system ${sys:-?})" >"$result"
  fi
  printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$(date -u +%FT%TZ)" "$t" "$seconds" "$execs" "${user:-?}+${sys:-?}" \
    "$([[ $rc == 0 ]] && echo ok || echo fault)" >>"$build/fuzz-history.tsv"
}

# PLANECUT_FUZZ_JOBS targets run at a time (default 1; CI uses one per core).
jobs=${PLANECUT_FUZZ_JOBS:-1}
running=0
for t in "${targets[@]}"; do
  rm -f "$logs/$t.result"
  fuzz_target "$t" &
  if ((++running >= jobs)); then
    wait -n || true
    ((running--))
  fi
done
wait

status=0
echo "fuzz summary:"
for t in "${targets[@]}"; do
  if [[ -f $logs/$t.result ]]; then
    echo "  $(cat "$logs/$t.result")"
    [[ $(cat "$logs/$t.result") == ok* ]] || status=1
  else
    echo "  FAIL $t: no result"
    status=1
  fi
done
exit "$status"
