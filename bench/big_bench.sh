#!/usr/bin/env bash
# The batch tool on the largest benchmark surfaces: 22.7 M triangles (the 1.42 M surface split
# 1-to-4 twice more) and 45.0 M (the same surface on a finer base grid), each as binary PLY and
# binary STL. Per file:
#   read     the reader's own time ("loading FILE: done in"), from the tool's progress line
#   whole    wall time of a run that loads the mesh and moves the plane once (load, normals,
#            slicing index, exit)
#   peak     peak resident memory of that run, in all and per triangle
#   plane    wall time per plane of a 1 000-plane sweep streamed to --measure, above the load-only
#            run; and the peak memory of that run (it stays that of the load-only run when nothing
#            grows with the plane count)
#   bench/big_bench.sh [FILE...]     (default: the four meshes, written to BENCH_DIR if missing)
# Environment: BUILD (build folder, default build), BENCH_DIR (where the meshes are written, default
# $BUILD/bench; about 5 GB), PLANES (planes of the sweep, default 1000).
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-$here/build}
BENCH_DIR=${BENCH_DIR:-$BUILD/bench}
PLANES=${PLANES:-1000}
batch=$BUILD/app/planecut-batch
[[ -x $batch && -x $BENCH_DIR/write_bench_ply ]] ||
  { echo "big_bench: build planecut-batch and write_bench_ply first" >&2; exit 3; }
[[ -x /usr/bin/time ]] || { echo "big_bench: /usr/bin/time is missing (apt-get install time)" >&2; exit 3; }

files=("$@")
if ((${#files[@]} == 0)); then
  files=("$BENCH_DIR/big-22m.ply" "$BENCH_DIR/big-22m.stl" "$BENCH_DIR/big-45m.ply" "$BENCH_DIR/big-45m.stl")
  for f in "${files[@]}"; do
    [[ -s $f ]] && continue
    case $f in
      *22m*) "$BENCH_DIR/write_bench_ply" 4 "$f" >/dev/null ;;
      *45m*) "$BENCH_DIR/write_bench_ply" 4 "$f" 121 >/dev/null ;;
    esac
  done
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Runs the batch tool with the given arguments; prints "SECONDS KILOBYTES READ_SECONDS".
run() {
  /usr/bin/time -f "%e %M" -o "$work/time" "$batch" -C "$work" "$@" >"$work/out" 2>"$work/err" ||
    { echo "big_bench: planecut-batch $* failed:" >&2; tail -n 3 "$work/err" >&2; return 1; }
  local read
  read=$(grep -o 'done in [0-9.]* s' "$work/err" | head -n 1 | awk '{print $3}')
  echo "$(cat "$work/time") ${read:--}"
}

echo "big_bench: load average $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores"
printf '%-14s %10s %8s %8s %9s %8s %10s %9s\n' file triangles read_s whole_s peak_MB B/tri plane_ms peak_MB
for f in "${files[@]}"; do
  abs=$(cd "$(dirname "$f")" && pwd)/$(basename "$f")
  read -r whole peak readt < <(run --shift 0 "$abs")
  tris=$(grep -o 'Triangles in the box: [0-9]*' "$work/out" | awk '{print $5}')
  read -r swept speak _ < <(run --sweep z -1 1 "$PLANES" --measure m.csv "$abs")
  plane=$(awk -v a="$swept" -v b="$whole" -v n="$PLANES" 'BEGIN {printf "%.2f", 1000 * (a - b) / n}')
  printf '%-14s %10s %8s %8s %9.0f %8.1f %10s %9.0f\n' "$(basename "$f")" "${tris:-?}" "$readt" \
    "$whole" "$((peak / 1024))" "$(awk -v p="$peak" -v t="${tris:-1}" 'BEGIN {print 1024 * p / t}')" \
    "$plane" "$((speak / 1024))"
done
echo "big_bench: load average $(cut -d' ' -f1-3 /proc/loadavg) at the end"
