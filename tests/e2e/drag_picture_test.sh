#!/usr/bin/env bash
# While the view is dragged, a mesh of a million triangles or more is drawn from a reduced set. The
# reduced picture may shade the surface a little differently, but it must stay whole: held still
# mid-drag (the button down, no motion) it is compared with the full picture of the same view
# after the release, and no pixel may be an isolated dark spot where the full picture is a
# continuous surface. Reductions that fold triangles over (lit from behind, they show as dark
# pinholes) or open cracks fail here.
E2E_TEST_TIMEOUT=420
source "$(dirname "$0")/lib.sh"

export PLANECUT_FRAME_LOG=1

# A bumpy torus of 2 x 1024 x 512 = 1 048 576 triangles, just above the size drawn reduced.
mesh=$E2E_WORK/bumpy_torus.off
bumpy_torus 1024 512 "$mesh"

# Waits until everything sent so far is handled (the unbound key k is answered after it) and a
# frame since then kept the mesh picture: it is complete and stays until the next input.
wait_picture_still() {
  key k
  wait_line "Pressed key: 107 (only valid for ascii keys)" 120
  wait_line_re "^frame log: [0-9]+ end .* mesh kept " 120
}

start_viewer bumpy_torus.off
wait_line_re '^Range: ' 60
key s f
wait_line "Pressed key: 115 (only valid for ascii keys)"
wait_line "Pressed key: 102 (only valid for ascii keys)"
wait_picture_still

# The view turned a little first, so that the torus is seen at a slant.
drag 400 300 430 340 3
wait_picture_still

# The press alone keeps the full picture; the first motion with the button down turns to the
# reduced one, which then stays while the button is held still.
mouse_move 200 500
mouse_down 1
mouse_move 201 500
# The reduced set is built on a thread of its own; until it is there the point cloud stands in.
wait_line_re "^frame log: [0-9]+ end .* picture reduced shown " 120
wait_picture_still
screenshot "$E2E_TMP/drag.png" >/dev/null
mouse_up 1
wait_picture_still
screenshot "$E2E_TMP/full.png" >/dev/null

for f in drag full; do
  convert "$E2E_TMP/$f.png" -colorspace Gray -depth 8 -compress none "pgm:$E2E_TMP/$f.pgm"
done
# A pixel is an isolated dark spot when it is darker than the mean of its eight neighbours by more
# than 40 levels; the full picture is continuous there when its 3 x 3 block holds no background
# and spans at most 40 levels.
read -r holes differing < <(awk -v drag="$E2E_TMP/drag.pgm" -v full="$E2E_TMP/full.pgm" \
  -v bg=250 -v smooth=40 -v dark=40 '
  function load(file, img,    line, tok, k, j, n, i) {
    n = 0
    i = 0
    while ((getline line < file) > 0) {
      sub(/#.*/, "", line)
      k = split(line, tok, /[ \t]+/)
      for (j = 1; j <= k; j++) {
        if (tok[j] == "") continue
        if (n < 4) { head[++n] = tok[j]; continue }
        img[i++] = tok[j] + 0
      }
    }
    close(file)
    W = head[2]
    H = head[3]
  }
  BEGIN {
    load(drag, D)
    load(full, F)
    holes = 0
    differ = 0
    for (y = 1; y < H - 1; y++)
      for (x = 1; x < W - 1; x++) {
        p = y * W + x
        if (D[p] != F[p]) differ++
        lo = 999
        hi = -1
        s = 0
        for (dy = -1; dy <= 1; dy++)
          for (dx = -1; dx <= 1; dx++) {
            q = p + dy * W + dx
            if (F[q] < lo) lo = F[q]
            if (F[q] > hi) hi = F[q]
            if (dx || dy) s += D[q]
          }
        if (hi >= bg || hi - lo > smooth) continue
        if (D[p] + dark < s / 8) holes++
      }
    print holes, differ
  }')
note "mid-drag picture: $differing pixels differ from the full one, $holes isolated dark pixels"
# Held still, the drag must still show the reduced set, or nothing here was tested.
((differing > 1000)) || fail "the mid-drag picture is (nearly) the full one: $differing pixels differ"
# A few pixels may pass the rule where the reduced surface's own silhouette crosses a fold of the
# full one; pinholes come in hundreds.
((holes <= 10)) || {
  cp "$E2E_TMP/drag.png" "$E2E_TMP/full.png" "$E2E_TMP/logs/" 2>/dev/null || true
  fail "$holes isolated dark pixels in the mid-drag picture where the full picture is continuous"
}

key Escape
expect_exit 0
