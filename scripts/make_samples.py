#!/usr/bin/env python3
"""Writes the small sample meshes of samples/ (run from the repository root)."""
import math


def torus(path, nu=32, nv=16, R=1.0, r=0.4):
    verts = []
    for i in range(nu):
        for j in range(nv):
            u = 2 * math.pi * i / nu
            v = 2 * math.pi * j / nv
            verts.append(((R + r * math.cos(v)) * math.cos(u),
                          (R + r * math.cos(v)) * math.sin(u),
                          r * math.sin(v)))
    faces = []
    for i in range(nu):
        for j in range(nv):
            a = i * nv + j
            b = ((i + 1) % nu) * nv + j
            c = ((i + 1) % nu) * nv + (j + 1) % nv
            d = i * nv + (j + 1) % nv
            # Half the ring as quads, half as triangle pairs, so both face kinds are exercised.
            if i < nu // 2:
                faces.append((4, a, b, c, d))
            else:
                faces.append((3, a, b, c))
                faces.append((3, a, c, d))
    with open(path, "w") as f:
        f.write("OFF\n%d %d 0\n" % (len(verts), len(faces)))
        for p in verts:
            f.write("%.6f %.6f %.6f\n" % p)
        for face in faces:
            f.write(" ".join(str(x) for x in face) + "\n")


def extended(path):
    """A 3 x 3 grid of quads with per-vertex cells, plus rings, intersection edges and extras."""
    n = 4
    verts = []
    for j in range(n):
        for i in range(n):
            verts.append((i * 0.5, j * 0.5, 0.1 * ((i + j) % 2)))
    quads = []
    for j in range(n - 1):
        for i in range(n - 1):
            a = j * n + i
            quads.append((a, a + 1, a + n + 1, a + n, (i + j) % 2, 1 - (i + j) % 2))
    with open(path, "w") as f:
        f.write("OFF\n%d %d 1\n" % (len(verts), len(quads) + 1))
        for k, p in enumerate(verts):
            f.write("%.6f %.6f %.6f %.6f %.6f %.6f %.6f %d\n"
                    % (p + (p[0] - 0.1, p[1] - 0.1, p[2] - 0.1, 0.2, k % 4)))
        for k, q in enumerate(quads):
            sign = -4 if k % 3 == 0 else 4
            f.write("%d %d %d %d %d %d %d\n" % ((sign,) + q))
        f.write("-3 0 1 5\n")
        # One ring of open edges around the border.
        ring = [0, 1, 2, 3, 7, 11, 15, 14, 13, 12, 8, 4]
        f.write("1\n%d\n" % len(ring))
        for k in ring:
            f.write("%.6f %.6f %.6f\n" % verts[k])
        # Two intersection edges; the second has a zero normal.
        f.write("2\n")
        f.write("0 0 0.2 1.5 0 0.2 1 0 1 0 0.75 0 0.2 0 0 1\n")
        f.write("0 0.5 0.2 1.5 0.5 0.2 0 1 0 1 0.75 0.5 0.2 0 0 0\n")
        # Two extra triangles.
        f.write("6 2\n")
        for p in [(0, 0, 0.5), (0.5, 0, 0.5), (0, 0.5, 0.5),
                  (1, 1, 0.5), (1.5, 1, 0.5), (1, 1.5, 0.5)]:
            f.write("%.6f %.6f %.6f\n" % p)


if __name__ == "__main__":
    torus("samples/torus.off")
    extended("samples/patch_ext.off")
