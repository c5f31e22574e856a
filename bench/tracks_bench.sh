#!/usr/bin/env bash
# Tracks against measuring alone, per plane: planecut-batch over the generated 1.42 M-triangle
# surface (a binary PLY from write_bench_ply), a sweep along z over 1 % to 99 % of its height
# that streams into `--measure` alone and into `--measure --tracks`. Each run is timed with
# /usr/bin/time; a run of two planes (the fewest tracks take) is subtracted (loading, the
# index), so the figures are the cost of the planes themselves.
#   bench/tracks_bench.sh [PLANES] [REPEATS]      (default 1000 planes, 3 repetitions)
# Environment: BUILD (build folder, default build), BENCH_DIR (where the mesh is written).
# Prints, per output set, the median CPU (user + system) and wall time per plane with their
# range, the peak resident memory, and the load average before and after.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-$here/build}
BENCH_DIR=${BENCH_DIR:-$BUILD/bench}
planes=${1:-1000}
repeats=${2:-3}
batch=$BUILD/app/planecut-batch
[[ -x $batch && -x $BENCH_DIR/write_bench_ply ]] ||
  { echo "tracks_bench: build planecut-batch and write_bench_ply first" >&2; exit 3; }
[[ -x /usr/bin/time ]] || { echo "tracks_bench: /usr/bin/time is missing" >&2; exit 3; }

mesh=$BENCH_DIR/bench2.ply
[[ -f $mesh ]] || "$BENCH_DIR/write_bench_ply" 2 "$mesh" >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One timed run: "cpu wall peakKB".
run() {
  local n=$1; shift
  /usr/bin/time -f "%U %S %e %M" -o "$work/time" \
    "$batch" -q -C "$work" "$mesh" --sweep z 1% 99% "$n" "$@" >/dev/null 2>&1
  awk '{printf "%.3f %.3f %d\n", $1 + $2, $3, $4}' "$work/time"
}

median() { sort -g | awk '{v[NR] = $1} END {m = v[int((NR + 1) / 2)]; printf "%.3f (%.3f-%.3f)", m, v[1], v[NR]}'; }

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
for outputs in "--measure m.csv" "--measure m.csv --tracks t.json"; do
  : >"$work/cpu"; : >"$work/wall"; : >"$work/peak"
  for ((r = 0; r < repeats; ++r)); do
    read -r c1 w1 _ < <(run 2 $outputs)
    read -r cn wn pn < <(run "$planes" $outputs)
    awk -v a="$cn" -v b="$c1" -v n="$planes" 'BEGIN {printf "%.4f\n", (a - b) * 1000 / (n - 2)}' >>"$work/cpu"
    awk -v a="$wn" -v b="$w1" -v n="$planes" 'BEGIN {printf "%.4f\n", (a - b) * 1000 / (n - 2)}' >>"$work/wall"
    echo $((pn / 1024)) >>"$work/peak"
  done
  printf '%-34s CPU per plane %s ms, wall per plane %s ms, peak %s MiB\n' "$outputs" \
    "$(median <"$work/cpu")" "$(median <"$work/wall")" "$(median <"$work/peak" | sed 's/\.000//g')"
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
