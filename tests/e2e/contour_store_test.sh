#!/usr/bin/env bash
# The contour-store keys in the real window. d with an empty store prints "to remove" and, on the
# same line, the store's own message; r then y writes exactly the files and messages that
# planecut-batch writes; u writes the next free number and adds the contour to the store, so a
# second y writes it again, byte for byte.
source "$(dirname "$0")/lib.sh"

batch=${PLANECUT_BATCH:-$(dirname "$E2E_BIN")/planecut-batch}
[[ -x $batch ]] || fail "no planecut-batch beside the viewer at $batch (set PLANECUT_BATCH)"

# Type-2 planes for the torus sample (cube corner (-1.4, -1.4, -0.4), so a type-2 point p lands
# at 0.003 (p - corner) - 1.5): a horizontal cut through the tube, a plane far above the mesh
# (an empty contour), and a vertical cut through the axis, which stays the current plane.
planes='2 3
0 0 1
1 0 0
0 1 0
0 0 100
0 0 1
1 0 0
0 1 0
0 0 1000
1 0 0
0 1 0
0 0 1
498.6 0 0
'

# What the batch tool writes for r, y (and for r, u, y) in folders of their own.
for run in ry ruy; do
  mkdir -p "$E2E_WORK/batch-$run"
  ln -s "$E2E_SOURCE_DIR/samples" "$E2E_WORK/batch-$run/samples"
  printf '%s' "$planes" >"$E2E_WORK/batch-$run/plane.txt"
done
"$batch" -C "$E2E_WORK/batch-ry" samples/torus.off -r -y >"$E2E_WORK/batch-ry.out" 2>&1 ||
  fail "planecut-batch -r -y failed: $(tail -n 3 "$E2E_WORK/batch-ry.out")"
"$batch" -C "$E2E_WORK/batch-ruy" samples/torus.off -r -u -y >"$E2E_WORK/batch-ruy.out" 2>&1 ||
  fail "planecut-batch -r -u -y failed: $(tail -n 3 "$E2E_WORK/batch-ruy.out")"

same_file() {  # viewer file, batch file
  [[ -f $1 ]] || fail "the viewer did not write $(basename "$1")"
  cmp -s "$1" "$2" || fail "$(basename "$1") differs from planecut-batch's: $(head -c 200 "$1")"
}

start_viewer samples/torus.off
expect_lines \
  "Object File Format." \
  "Vertices: 512 Faces: 768" \
  "Triangles: 512 Quads: 256" \
  "Range: (-1.500000, -1.500000, -1.500000) to (1.500000, 1.500000, -0.642857)"

# The store is empty before the first load.
key d
expect_lines \
  "Pressed key: 100 (only valid for ascii keys)" \
  "to removeto remove -1th contour" \
  "The selected contour does not exist! Error!"

printf '%s' "$planes" >"$E2E_WORK/plane.txt"
key r
wait_line "Pressed key: 114 (only valid for ascii keys)"
expect_lines \
  "in read type 2!" \
  "center:-1.4958 -1.4958 -1.1988" \
  "center:-1.4958 -1.4958 1.5012" \
  "center:0 -1.4958 -1.4988"
key y
wait_line "Pressed key: 121 (only valid for ascii keys)"
expect_lines "Start writing all ...."
wait_line "done!"
for f in plane2.txt 1 2 3; do same_file "$E2E_WORK/$f" "$E2E_WORK/batch-ry/$f"; done
[[ ! -e $E2E_WORK/4 ]] || fail "y wrote more files than there are planes"
# Apart from the key echo and the d above, the viewer printed what the batch tool printed.
grep -v -e '^Pressed key: ' -e '^to removeto remove -1th contour$' \
  -e '^The selected contour does not exist! Error!$' "$E2E_STDOUT" >"$E2E_WORK/viewer.out"
cmp -s "$E2E_WORK/viewer.out" "$E2E_WORK/batch-ry.out" ||
  fail "stdout differs from planecut-batch's: $(diff "$E2E_WORK/viewer.out" "$E2E_WORK/batch-ry.out" | head -n 5)"

# u: "1" to "3" exist, so the current contour (the last plane's) goes to "4" and into the store;
# y then writes "1" to "4" again, and "4" comes out the same.
key u
wait_line "Pressed key: 117 (only valid for ascii keys)"
expect_lines "Start writing ...." "fname is :1" "fname is :2" "fname is :3" "fname is :4" "4"
wait_line "writing edge done!"
same_file "$E2E_WORK/4" "$E2E_WORK/batch-ruy/4"
cp "$E2E_WORK/4" "$E2E_WORK/4.from-u"
key y
wait_line "Pressed key: 121 (only valid for ascii keys)"
wait_line "done!"
cmp -s "$E2E_WORK/4" "$E2E_WORK/4.from-u" || fail "y did not write the contour stored by u"
for f in 1 2 3 4; do same_file "$E2E_WORK/$f" "$E2E_WORK/batch-ruy/$f"; done

key Escape
wait_line "Pressed key: 27 (only valid for ascii keys)"
expect_exit 0
