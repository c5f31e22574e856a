#!/usr/bin/env bash
# Frame times of the real viewer under Xvfb (Mesa llvmpipe) on the generated benchmark surfaces, in
# smooth-shaded mode with the plane shown, for the kept-picture path and the plain full redraw side
# by side. Times come from the viewer's frame log (PLANECUT_FRAME_LOG=1: one line per completed
# frame with its end on the wall clock), not from screenshots.
#   bench/frame_bench.sh [LEVELS...]     (default: 2 3, i.e. 1.42 M and 5.68 M triangles)
# Environment: BUILD (build folder, default build), PRESSES (plane motions per run, default 12 for the
# kept path, 4 for the plain one), BENCH_DIR (where the meshes are written, default $BUILD/bench).
# Figures per run:
#   first   reader done -> first complete frame (ms)
#   flat    the key that shows the shaded surface (flat, as at the start) handled -> that frame's
#           end: the first flat picture of the mesh (ms)
#   plane   Page Down sent -> first completed frame showing the moved plane (ms, median and range;
#           includes the time xdotool takes to start and send the key), and the drawing time of
#           that frame alone
#   key     the viewer's own part: from handling the key to the end of that frame (frame log)
# BENCH_KEEP=1 keeps the temporary folder with each run's log. BENCH_FIXED=1 adds a run of the kept
# path with the surface lit by the fixed pipeline (PLANECUT_NO_SHADERS=1), named "fixed".
#   flat    key s handled -> the end of the first frame of the flat-shaded surface (the start's
#           shading), the first flat picture of the mesh
#   drag    frames per second while the view is dragged (rotation), and the viewer's input ->
#           frame time of those frames (median and largest: the handling of a motion to the end of
#           the frame that shows it)
#   release the complete picture after the release: its end counted from the release, the partial
#           frames before it (a mesh whose full picture takes long is drawn progressively) and
#           the largest input -> frame time of the Page Down keys sent while it was completed
#   idle    drawing time of a frame that changes nothing (ms, median), and the viewer's CPU use idle
#   load    the load average (1 minute) when the run started
# Paths: kept (the kept picture, buffers, progressive pictures), whole (the same with every new
# picture of the mesh drawn whole, PLANECUT_NO_PROGRESSIVE=1), plain (immediate mode, every frame in
# full); NO_WHOLE=1 or NO_PLAIN=1 leaves those runs out.
# STORED=N (e.g. 5000) adds a run per mesh with N stored contours (planes through the whole mesh,
# loaded with key r): Page Down sent -> shown, key handled -> shown, the idle frame, and Escape
# sent -> the viewer gone, with the time from the store's load to its complete picture.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-$here/build}
BENCH_DIR=${BENCH_DIR:-$BUILD/bench}
viewer=$BUILD/app/planecut
levels=("$@")
((${#levels[@]})) || levels=(2 3)

for tool in Xvfb xdotool awk; do
  command -v $tool >/dev/null || { echo "frame_bench: $tool is missing (scripts/setup.sh)" >&2; exit 3; }
done
[[ -x $viewer && -x $BENCH_DIR/write_bench_ply ]] ||
  { echo "frame_bench: build planecut and write_bench_ply first" >&2; exit 3; }

work=$(mktemp -d)
xvfb_pid="" viewer_pid=""
cleanup() {
  [[ -n $viewer_pid ]] && kill "$viewer_pid" 2>/dev/null || true
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null || true
  [[ -n ${BENCH_KEEP:-} ]] || rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1024x768x24 +extension GLX -nolisten tcp -noreset -r 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.05; done
export DISPLAY=:$(tr -dc 0-9 <"$work/display")

now_ms() { echo $((${EPOCHREALTIME/./} / 1000)); }
log_lines() { grep -c '^frame log: [0-9]' "$work/out" || true; }
# Waits until the frame log has more than N frame lines (or the deadline in seconds passes).
wait_frames() {
  local n=$1 until=$((SECONDS + ${2:-120}))
  while (($(log_lines) <= n)); do
    ((SECONDS < until)) || { echo "frame_bench: no frame within the deadline" >&2; return 1; }
    sleep 0.01
  done
}
# Waits until the last frame shows the complete picture (or the deadline in seconds passes).
wait_full() {
  local until=$((SECONDS + ${1:-120}))
  until grep '^frame log: [0-9]' "$work/out" | tail -n 1 | grep -q ' picture full '; do
    ((SECONDS < until)) || { echo "frame_bench: no complete picture within the deadline" >&2; return 1; }
    sleep 0.01
  done
}
median() { sort -n | awk '{a[NR] = $1} END {if (NR) printf "%.1f", (NR % 2 ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2)}'; }
range() { sort -n | awk 'NR == 1 {lo = $1} {hi = $1} END {printf "%.1f-%.1f", lo, hi}'; }

start_viewer() {  # mesh; sets wid and viewer_pid
  local mesh=$1
  wid=""
  (cd "$work" && PLANECUT_FRAME_LOG=1 exec "$viewer" "$mesh") >"$work/out" 2>"$work/err" &
  viewer_pid=$!
  for _ in $(seq 600); do
    wid=$(xdotool search --onlyvisible --name '^OpenGL Window$' 2>/dev/null | head -n 1) || true
    [[ -n $wid ]] && break
    sleep 0.1
  done
  [[ -n $wid ]] || { echo "frame_bench: no window" >&2; return 1; }
  xdotool windowfocus --sync "$wid"
  wait_frames 1
}

run() {  # mesh path-name presses
  local mesh=$1 name=$2 presses=$3 wid="" n t0 i load
  load=$(cut -d ' ' -f 1 /proc/loadavg)
  if [[ $name == plain ]]; then export PLANECUT_PLAIN_DRAW=1; else unset PLANECUT_PLAIN_DRAW; fi
  if [[ $name == whole ]]; then export PLANECUT_NO_PROGRESSIVE=1; else unset PLANECUT_NO_PROGRESSIVE; fi
  if [[ $name == fixed ]]; then export PLANECUT_NO_SHADERS=1; else unset PLANECUT_NO_SHADERS; fi
  start_viewer "$mesh"
  local first
  first=$(sed -n 's/^frame log: first frame \([0-9.]*\) ms.*/\1/p' "$work/out")
  # The shaded surface, flat (the start's shading): key handled -> that frame's end, the first
  # flat picture of the mesh.
  n=$(log_lines)
  xdotool key s
  local flat="" until=$((SECONDS + 300))
  while [[ -z $flat ]]; do
    flat=$(grep '^frame log: [0-9]' "$work/out" | tail -n +$((n + 1)) | awk '$13 != "-" {print $13; exit}')
    [[ -n $flat ]] || { ((SECONDS < until)) || return 1; sleep 0.01; }
  done
  wait_full 600
  # Smooth, plane shown; then let two frames pass after the complete picture.
  xdotool key f p
  wait_frames $(($(log_lines) + 3)) 300
  wait_full 600
  wait_frames $(($(log_lines) + 2)) 300

  : >"$work/plane"
  : >"$work/planeframe"
  : >"$work/planeinput"
  for ((i = 0; i < presses; i++)); do
    n=$(log_lines)
    local before
    before=$(grep '^frame log: [0-9]' "$work/out" | tail -n 1 | awk '{print $11}')
    t0=$(now_ms)
    xdotool key Next
    # The first frame whose plane differs from the one before the key.
    local until=$((SECONDS + 120)) end=""
    while [[ -z $end ]]; do
      end=$(grep '^frame log: [0-9]' "$work/out" | tail -n +$((n + 1)) | awk -v p="$before" '$11 != p {print $5, $13, $7; exit}')
      [[ -n $end ]] || { ((SECONDS < until)) || return 1; sleep 0.005; }
    done
    local fields
    read -r -a fields <<<"$end"
    awk -v e="${fields[0]}" -v t="$t0" 'BEGIN {printf "%.1f\n", e - t}' >>"$work/plane"
    echo "${fields[1]}" >>"$work/planeinput"
    echo "${fields[2]}" >>"$work/planeframe"
    wait_frames $(($(log_lines) + 1)) 120
  done

  # Idle: frames with no input for two seconds, and the CPU time the viewer used meanwhile.
  n=$(log_lines)
  local cpu0 cpu1 tick
  tick=$(getconf CLK_TCK)
  cpu0=$(awk '{print $14 + $15}' "/proc/$viewer_pid/stat")
  sleep 2
  cpu1=$(awk '{print $14 + $15}' "/proc/$viewer_pid/stat")
  local idle idlecpu
  idle=$(grep '^frame log: [0-9]' "$work/out" | tail -n +$((n + 2)) | awk '{print $7}' | median)
  idlecpu=$(awk -v a="$cpu0" -v b="$cpu1" -v t="$tick" 'BEGIN {printf "%.0f", 100 * (b - a) / t / 2}')

  # Drag: the view turned in 60 steps 20 ms apart; frames per second over the frames that drew the
  # mesh while the button was down (the frames after the release are left out).
  n=$(log_lines)
  # One xdotool for the whole drag: a process per step would pace the motions by its own start-up.
  local moves=()
  for ((i = 1; i <= 60; i++)); do moves+=(mousemove --window "$wid" $((300 + 2 * i)) $((300 + i)) sleep 0.02); done
  xdotool mousemove --window "$wid" 300 300 mousedown 1 "${moves[@]}" mouseup 1
  local released
  released=$(now_ms)
  # Page Down keys while the picture after the release is completed, 40 ms apart.
  xdotool key --delay 40 Next Next Next Next Next
  # The complete picture: the first frame after the release that shows it whole.
  local until=$((SECONDS + 120))
  while ! grep '^frame log: [0-9]' "$work/out" | tail -n +$((n + 1)) |
    awk -v r="$released" '$5 > r && / picture full / {f = 1} END {exit !f}'; do
    ((SECONDS < until)) || { echo "frame_bench: no complete picture after the release" >&2; return 1; }
    sleep 0.01
  done
  wait_frames $(($(log_lines) + 2)) 120
  local release
  release=$(grep '^frame log: [0-9]' "$work/out" | tail -n +$((n + 1)) |
    awk -v r="$released" '$5 > r && !done {if ($13 != "-" && $13 > inmax) inmax = $13
                             if (/ picture full /) {done = 1; e = $5} else if (/ picture partial/) p++}
      END {printf "%.0f ms after (%d partial), input %.0f ms", e - r, p, inmax}')
  local fps drag_input
  fps=$(grep '^frame log: [0-9]' "$work/out" | tail -n +$((n + 1)) | awk -v r="$released" '$9 == "drawn" && $5 <= r {t[++c] = $5} END {if (c > 2) printf "%.1f", (c - 1) * 1000 / (t[c] - t[1]); else print "-"}')
  drag_input=$(grep '^frame log: [0-9]' "$work/out" | tail -n +$((n + 1)) |
    awk -v r="$released" '$5 <= r && $13 != "-" {print $13}' | sort -n |
    awk '{a[NR] = $1} END {if (NR) printf "%.0f / %.0f", a[int((NR + 1) / 2)], a[NR]; else print "-"}')

  kill "$viewer_pid" 2>/dev/null || true
  wait "$viewer_pid" 2>/dev/null || true
  viewer_pid=""
  printf '| %s | %s | %s ms | %s ms | %s ms (%s, %d presses) | %s ms (%s) | %s ms (%s) | %s fps, input %s ms | %s | %s ms, CPU %s%% | %s |\n' \
    "$(basename "$mesh")" "$name" "${first:-?}" "${flat:-?}" "$(median <"$work/plane")" "$(range <"$work/plane")" "$presses" \
    "$(grep -v -- - "$work/planeinput" | median)" "$(grep -v -- - "$work/planeinput" | range)" \
    "$(median <"$work/planeframe")" "$(range <"$work/planeframe")" "$fps" "$drag_input" "$release" \
    "${idle:-?}" "$idlecpu" "$load"
  [[ -z ${BENCH_KEEP:-} ]] || cp "$work/out" "$work/$(basename "$mesh").$name.log"
}

# N stored contours: planes across the whole mesh from key r, then plane keys over them.
run_stored() {  # mesh count
  local mesh=$1 count=$2 wid="" n i t0 load
  load=$(cut -d ' ' -f 1 /proc/loadavg)
  unset PLANECUT_PLAIN_DRAW PLANECUT_NO_PROGRESSIVE
  # Mesh units: the bench surfaces lie within +-1.5.
  awk -v n="$count" 'BEGIN { print 1, n; for (i = 0; i < n; i++) printf "0 0 %f\n", -1.45 + 2.9 * i / n }' >"$work/plane.txt"
  start_viewer "$mesh"
  xdotool key s f p
  wait_frames $(($(log_lines) + 3)) 300
  wait_full 600
  n=$(log_lines)
  t0=$(now_ms)
  xdotool key r
  local until=$((SECONDS + 600))
  # The store's complete picture: a whole picture after the store's "done" line.
  while ! awk '/^frame log: status: planes of plane.txt: done/ {d = 1} d && /^frame log: [0-9]/ && / picture full / {f = 1} END {exit !f}' "$work/out"; do
    ((SECONDS < until)) || { echo "frame_bench: the stored contours were not shown" >&2; return 1; }
    sleep 0.05
  done
  local complete
  complete=$(grep '^frame log: [0-9]' "$work/out" | awk -v t="$t0" '/ picture full / && $5 > t {e = $5} END {printf "%.1f", (e - t) / 1000}')
  : >"$work/plane"
  : >"$work/planeinput"
  for ((i = 0; i < 6; i++)); do
    n=$(log_lines)
    local before end=""
    before=$(grep '^frame log: [0-9]' "$work/out" | tail -n 1 | awk '{print $11}')
    t0=$(now_ms)
    xdotool key Next
    until=$((SECONDS + 600))
    while [[ -z $end ]]; do
      end=$(grep '^frame log: [0-9]' "$work/out" | tail -n +$((n + 1)) | awk -v p="$before" '$11 != p {print $5, $13; exit}')
      [[ -n $end ]] || { ((SECONDS < until)) || return 1; sleep 0.005; }
    done
    local fields
    read -r -a fields <<<"$end"
    awk -v e="${fields[0]}" -v t="$t0" 'BEGIN {printf "%.1f\n", e - t}' >>"$work/plane"
    echo "${fields[1]}" >>"$work/planeinput"
    wait_frames $(($(log_lines) + 1)) 600
  done
  n=$(log_lines)
  sleep 1
  local idle
  idle=$(grep '^frame log: [0-9]' "$work/out" | tail -n +$((n + 2)) | awk '{print $7}' | median)
  t0=$(now_ms)
  xdotool key Escape
  wait "$viewer_pid" 2>/dev/null || true
  local gone=$(($(now_ms) - t0))
  viewer_pid=""
  printf '| %s | %s stored contours | %s s | %s ms (%s) | %s ms (%s) | %s ms | %s ms | %s |\n' \
    "$(basename "$mesh")" "$count" "$complete" "$(median <"$work/plane")" "$(range <"$work/plane")" \
    "$(grep -v -- - "$work/planeinput" | median)" "$(grep -v -- - "$work/planeinput" | range)" \
    "${idle:-?}" "$gone" "$load"
  [[ -z ${BENCH_KEEP:-} ]] || cp "$work/out" "$work/$(basename "$mesh").stored.log"
}

echo "| mesh | path | reader done -> first frame | flat surface shown (ms) | Page Down sent -> frame shown | key handled -> frame shown | that frame's drawing | drag, motion handled -> frame shown (median / largest) | complete picture after the release, partial frames, largest key -> frame meanwhile | idle frame | load |"
echo "|---|---|---|---|---|---|---|---|---|---|---|"
for l in "${levels[@]}"; do
  mesh=$BENCH_DIR/bench_surface_$l.ply
  [[ -s $mesh ]] || "$BENCH_DIR/write_bench_ply" "$l" "$mesh" >/dev/null
  run "$mesh" kept "${PRESSES:-12}"
  [[ -z ${BENCH_FIXED:-} ]] || run "$mesh" fixed "${PRESSES:-12}"
  [[ -n ${NO_WHOLE:-} ]] || run "$mesh" whole "${PRESSES:-12}"
  [[ -n ${NO_PLAIN:-} ]] || run "$mesh" plain "${PRESSES_PLAIN:-4}"
done
if [[ -n ${STORED:-} ]]; then
  echo
  echo "| mesh | store | key r -> complete picture | Page Down sent -> frame shown | key handled -> frame shown | idle frame | Escape sent -> viewer gone | load |"
  echo "|---|---|---|---|---|---|---|---|"
  for l in "${levels[@]}"; do run_stored "$BENCH_DIR/bench_surface_$l.ply" "$STORED"; done
fi
