#!/bin/sh
# Converts a tetrahedral mesh written by tetgen (BASE.node and BASE.ele) into a ".sub" volume
# mesh on standard output. Every boundary face becomes a crease face (wound outwards), every
# boundary edge whose two faces meet at more than ANGLE degrees a crease edge, and every vertex
# where crease edges end, branch or turn by more than ANGLE degrees a crease vertex.
#
# usage: tetgen_to_sub.sh BASE [ANGLE] > mesh.sub     (ANGLE defaults to 30)
set -eu

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 BASE [ANGLE] > mesh.sub" >&2
  exit 2
fi
base=$1
angle=${2:-30}
for f in "$base.node" "$base.ele"; do
  if [ ! -r "$f" ]; then
    echo "$0: cannot read $f" >&2
    exit 1
  fi
done

awk -v angle="$angle" -v nodefile="$base.node" -v elefile="$base.ele" '
function fail(msg) { printf "%s\n", msg > "/dev/stderr"; failed = 1; exit 1 }
function skip(line) { return line ~ /^[ \t]*(#|$)/ }
# Index of the vertex given by tetgen number n (files may count from 0 or from 1).
function vid(n) {
  if (!((n + 0) in idOf)) fail("tetgen_to_sub: " elefile ": unknown vertex " n)
  return idOf[n + 0]
}
function sub3(a, b, k) { return X[a, k] - X[b, k] }
function det(a, b, c, d,   u1, u2, u3, v1, v2, v3, w1, w2, w3) {
  u1 = sub3(b, a, 1); u2 = sub3(b, a, 2); u3 = sub3(b, a, 3)
  v1 = sub3(c, a, 1); v2 = sub3(c, a, 2); v3 = sub3(c, a, 3)
  w1 = sub3(d, a, 1); w2 = sub3(d, a, 2); w3 = sub3(d, a, 3)
  return u1 * (v2 * w3 - v3 * w2) - u2 * (v1 * w3 - v3 * w1) + u3 * (v1 * w2 - v2 * w1)
}
function sortkey3(a, b, c,   t) {
  if (a > b) { t = a; a = b; b = t }
  if (b > c) { t = b; b = c; c = t }
  if (a > b) { t = a; a = b; b = t }
  return a " " b " " c
}
function edgekey(a, b) { return a < b ? a " " b : b " " a }
# Records one face of a positively oriented tetrahedron (its normal points into the cell).
function face(a, b, c,   k) {
  k = sortkey3(a, b, c)
  faceUse[k]++
  faceFrom[k] = a " " c " " b   # wound outwards
}
function addFaceEdge(a, b, f,   k) {
  k = edgekey(a, b)
  edgeFaces[k] = (k in edgeFaces) ? edgeFaces[k] " " f : f
}
function addCreaseEdge(k,   p) {
  split(k, p, " ")
  nCE++; CE[nCE] = k
  deg[p[1]]++; deg[p[2]]++
  nbr[p[1], deg[p[1]]] = p[2]; nbr[p[2], deg[p[2]]] = p[1]
}
BEGIN {
  pi = atan2(0, -1)
  cosLimit = cos(angle * pi / 180)

  # Vertices.
  header = 0; V = 0; nV = 0; nT = 0; nCF = 0; nCE = 0; nCV = 0
  while ((getline line < nodefile) > 0) {
    if (skip(line)) continue
    n = split(line, w, " ")
    if (!header) {
      header = 1; V = w[1] + 0
      if (w[2] != 3) fail("tetgen_to_sub: " nodefile ": not a 3-D node file")
      continue
    }
    if (n < 4) fail("tetgen_to_sub: " nodefile ": short vertex line: " line)
    idOf[w[1] + 0] = nV
    X[nV, 1] = w[2] + 0; X[nV, 2] = w[3] + 0; X[nV, 3] = w[4] + 0
    nV++
  }
  close(nodefile)
  if (nV != V) fail("tetgen_to_sub: " nodefile ": " V " vertices announced, " nV " found")

  # Tetrahedra, each turned to positive orientation.
  header = 0
  while ((getline line < elefile) > 0) {
    if (skip(line)) continue
    n = split(line, w, " ")
    if (!header) {
      header = 1; T = w[1] + 0
      if (w[2] != 4) fail("tetgen_to_sub: " elefile ": only 4-node tetrahedra are supported")
      continue
    }
    if (n < 5) fail("tetgen_to_sub: " elefile ": short tetrahedron line: " line)
    a = vid(w[2]); b = vid(w[3]); c = vid(w[4]); d = vid(w[5])
    if (det(a, b, c, d) < 0) { t = c; c = d; d = t }
    nT++; tet[nT] = a " " b " " c " " d
    face(a, b, c); face(a, c, d); face(a, d, b); face(b, d, c)
  }
  close(elefile)
  if (nT != T) fail("tetgen_to_sub: " elefile ": " T " tetrahedra announced, " nT " found")

  # Boundary faces (used by one tetrahedron), in tetrahedron order for a stable output.
  for (i = 1; i <= nT; i++) {
    split(tet[i], q, " ")
    for (j = 0; j < 4; j++) {
      if (j == 0) k = sortkey3(q[1], q[2], q[3])
      else if (j == 1) k = sortkey3(q[1], q[3], q[4])
      else if (j == 2) k = sortkey3(q[1], q[4], q[2])
      else k = sortkey3(q[2], q[4], q[3])
      if (faceUse[k] != 1 || (k in faceIndex)) continue
      nCF++; faceIndex[k] = nCF; CF[nCF] = faceFrom[k]
      split(CF[nCF], f, " ")
      ux = sub3(f[2], f[1], 1); uy = sub3(f[2], f[1], 2); uz = sub3(f[2], f[1], 3)
      vx = sub3(f[3], f[1], 1); vy = sub3(f[3], f[1], 2); vz = sub3(f[3], f[1], 3)
      nx = uy * vz - uz * vy; ny = uz * vx - ux * vz; nz = ux * vy - uy * vx
      len = sqrt(nx * nx + ny * ny + nz * nz)
      if (len > 0) { nx /= len; ny /= len; nz /= len }
      N[nCF, 1] = nx; N[nCF, 2] = ny; N[nCF, 3] = nz
      addFaceEdge(f[1], f[2], nCF); addFaceEdge(f[2], f[3], nCF); addFaceEdge(f[3], f[1], nCF)
    }
  }

  # Sharp boundary edges, in order of first appearance over the crease faces.
  for (i = 1; i <= nCF; i++) {
    split(CF[i], f, " ")
    for (j = 1; j <= 3; j++) {
      k = edgekey(f[j], f[j % 3 + 1])
      if (k in seenEdge) continue
      seenEdge[k] = 1
      m = split(edgeFaces[k], g, " ")
      if (m != 2) { addCreaseEdge(k); continue }   # open or non-manifold boundary
      dotn = N[g[1], 1] * N[g[2], 1] + N[g[1], 2] * N[g[2], 2] + N[g[1], 3] * N[g[2], 3]
      if (dotn < cosLimit) addCreaseEdge(k)
    }
  }

  # Corners: where crease edges end or branch, or where a crease curve turns sharply.
  for (v = 0; v < nV; v++) {
    if (!(v in deg)) continue
    corner = deg[v] != 2
    if (!corner) {
      a = nbr[v, 1]; b = nbr[v, 2]
      ax = sub3(v, a, 1); ay = sub3(v, a, 2); az = sub3(v, a, 3)
      bx = sub3(b, v, 1); by = sub3(b, v, 2); bz = sub3(b, v, 3)
      la = sqrt(ax * ax + ay * ay + az * az); lb = sqrt(bx * bx + by * by + bz * bz)
      if (la > 0 && lb > 0 && (ax * bx + ay * by + az * bz) / (la * lb) < cosLimit) corner = 1
    }
    if (corner) { nCV++; CV[nCV] = v }
  }

  print nCV + 0
  for (i = 1; i <= nCV; i++) print CV[i]
  print nCE + 0
  for (i = 1; i <= nCE; i++) print CE[i]
  print nCF + 0
  for (i = 1; i <= nCF; i++) print CF[i]
  print nT
  for (i = 1; i <= nT; i++) print tet[i]
  print 0
  print nV
  for (v = 0; v < nV; v++) printf "%.9g %.9g %.9g\n", X[v, 1], X[v, 2], X[v, 3]
}
END { if (failed) exit 1 }
'
