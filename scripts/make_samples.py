#!/usr/bin/env python3
"""Writes the small sample meshes of samples/ (run from the repository root)."""
import math
import struct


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


# The 12 triangles of the cube [-1, 1]^3, outward, as corner positions.
CUBE_CORNERS = [(x, y, z) for z in (-1, 1) for y in (-1, 1) for x in (-1, 1)]
CUBE_TRIS = [(0, 2, 3), (0, 3, 1), (4, 5, 7), (4, 7, 6), (0, 1, 5), (0, 5, 4),
             (2, 6, 7), (2, 7, 3), (0, 4, 6), (0, 6, 2), (1, 3, 7), (1, 7, 5)]


def cube_stl(path):
    """Binary STL of the cube: every triangle repeats its corners, as STL does; the normals are
    left zero, as some exporters write them."""
    data = struct.pack("<80sI", b"planecut sample: the cube [-1, 1]^3", len(CUBE_TRIS))
    for t in CUBE_TRIS:
        data += struct.pack("<3f", 0, 0, 0)
        for i in t:
            data += struct.pack("<3f", *CUBE_CORNERS[i])
        data += struct.pack("<H", 0)
    with open(path, "wb") as f:
        f.write(data)


def bunny_like_obj(path, nu=24, nv=12):
    """A lumpy closed blob with two ears: quads between the rings, triangle fans at the poles,
    written with every face form, texture coordinates, normals and the usual other statements."""
    def point(i, j):
        u = 2 * math.pi * i / nu
        v = math.pi * j / nv
        r = 1 + 0.12 * math.sin(3 * u) * math.sin(2 * v) + 0.35 * max(0.0, math.cos(v)) ** 6 * max(0.0, math.cos(2 * u)) ** 8
        return (r * math.sin(v) * math.cos(u), 0.8 * r * math.sin(v) * math.sin(u), 0.9 * r * math.cos(v))

    lines = ["# planecut sample: a lumpy blob with ears", "mtllib blob.mtl", "o blob"]
    lines.append("v %.6f %.6f %.6f" % point(0, 0))  # north pole: vertex 1
    for j in range(1, nv):
        for i in range(nu):
            lines.append("v %.6f %.6f %.6f 1.0 0.8 0.7" % point(i, j))  # with a colour
    lines.append("v %.6f %.6f %.6f" % point(0, nv))  # south pole
    south = 2 + (nv - 1) * nu

    def ring(i, j):  # 1-based vertex of ring j (1 .. nv - 1), column i
        return 2 + (j - 1) * nu + i % nu

    lines += ["vt 0 0", "vt 1 0", "vt 1 1", "vt 0 1", "vn 0 0 1", "g body", "usemtl skin", "s 1"]
    for i in range(nu):
        lines.append("f 1 %d %d" % (ring(i, 1), ring(i + 1, 1)))
    forms = ["f %d %d %d %d", "f %d/1 %d/2 %d/3 %d/4", "f %d//1 %d//1 %d//1 %d//1",
             "f %d/1/1 %d/2/1 %d/3/1 %d/4/1"]
    for j in range(1, nv - 1):
        for i in range(nu):
            q = (ring(i, j), ring(i, j + 1), ring(i + 1, j + 1), ring(i + 1, j))
            lines.append(forms[(i + j) % 4] % q)
    lines.append("s off")
    # The south cap with references counted back from the last vertex, the pole being -1.
    for i in range(nu):
        a, b = ring(i + 1, nv - 1) - (south + 1), ring(i, nv - 1) - (south + 1)
        lines.append("f -1 %d \\\n  %d" % (a, b) if i == 0 else "f -1 %d %d" % (a, b))
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    torus("samples/torus.off")
    extended("samples/patch_ext.off")
    cube_stl("samples/cube.stl")
    bunny_like_obj("samples/bunny-like.obj")
