#!/bin/sh
# Writes the ".sub" volume-mesh samples of samples/ (run from the repository root; needs tetgen).
#
#   ridge_tet.sub  a tetrahedron of edge 2 split once by hand: four tetrahedra and the inner
#                  octahedron, every boundary face a crease face, the base edges and the edge from
#                  corner 0 to the apex crease edges, the four corners crease vertices. It refines
#                  into a flat triangle with a sharp rim, one sharp ridge up to a pointed apex, and
#                  rounded side edges.
#   bracket.sub    a block of 4 x 3 x 1.5 with a round hole through it, meshed by tetgen and
#                  converted by tetgen_to_sub.sh: a realistic control mesh of a few thousand cells.
set -eu

here=$(dirname "$0")
out=${1:-samples}
bash "$here/setup.sh" samples

cat > "$out/ridge_tet.sub" <<'SUB'
4
0
1
2
3
8
0 4
4 1
1 7
7 2
2 5
5 0
0 6
6 3
16
0 5 4
2 7 5
1 4 7
5 7 4
0 6 5
3 9 6
2 5 9
6 9 5
0 4 6
1 8 4
3 6 8
4 8 6
1 7 8
2 9 7
3 8 9
7 9 8
4
0 4 5 6
1 7 4 8
2 5 7 9
3 6 9 8
1
4 5 6 7 8 9
10
0 0 0
2 0 0
1 1.7320508 0
1 0.57735027 1.6329932
1 0 0
0.5 0.8660254 0
0.5 0.28867513 0.8164966
1.5 0.8660254 0
1.5 0.28867513 0.8164966
1 1.1547005 0.8164966
SUB

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The bracket as a piecewise linear complex: block corners, the hole's rims as 24-gons, the top
# and bottom facets with the rim as a facet hole, four sides, 24 wall quads, one volume hole.
awk 'BEGIN {
  N = 24; R = 0.8; cx = 2; cy = 1.5; H = 1.5; pi = atan2(0, -1)
  print 8 + 2 * N, 3, 0, 0
  split("0 4 4 0", bx, " "); split("0 0 3 3", by, " ")
  for (i = 0; i < 8; i++) printf "%d %g %g %g\n", i, bx[i % 4 + 1], by[i % 4 + 1], (i < 4 ? 0 : H)
  for (l = 0; l < 2; l++)
    for (i = 0; i < N; i++)
      printf "%d %.9g %.9g %g\n", 8 + l * N + i, cx + R * cos(2 * pi * i / N),
             cy + R * sin(2 * pi * i / N), l * H
  print 6 + N, 0
  for (l = 0; l < 2; l++) {
    print 2, 1
    print 4, 4 * l + 0, 4 * l + 1, 4 * l + 2, 4 * l + 3
    s = N; for (i = 0; i < N; i++) s = s " " (8 + l * N + i); print s
    print 1, cx, cy, l * H
  }
  for (i = 0; i < 4; i++) { print 1; print 4, i, (i + 1) % 4, (i + 1) % 4 + 4, i + 4 }
  for (i = 0; i < N; i++) { print 1; print 4, 8 + i, 8 + (i + 1) % N, 8 + N + (i + 1) % N, 8 + N + i }
  print 1
  print 1, cx, cy, H / 2
  print 0
}' > "$work/bracket.poly"

# Quality mesh (radius-edge ratio 1.4) with tetrahedra of volume at most 0.05.
tetgen -pq1.4a0.05Q "$work/bracket.poly" > /dev/null
"$here/tetgen_to_sub.sh" "$work/bracket.1" > "$out/bracket.sub"
