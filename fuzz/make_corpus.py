#!/usr/bin/env python3
"""Writes the small seed files of fuzz/corpus/ that are not copies of samples/ (run from the
repository root). Seeds are kept small so that the fuzzers spend their time mutating, not parsing."""
import os
import struct

# A triangle and a quad over five vertices: every reader's smallest complete mesh.
VERTS = [(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0.5), (-0.25, 2, 1)]
FACES = [(0, 1, 2), (0, 2, 3, 4)]


def write(target, name, data):
    d = os.path.join("fuzz", "corpus", target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())


def off_seeds():
    # Both face kinds with both signs, a comment line, a CRLF line end and an exponent.
    write("off_reader_fuzz", "mixed.off",
          "OFF\n# comment line\n5 4 0\n0 0 0\n1 0 0\n1 1 0\n0 1 0.5\n-0.25 2 1e0\n"
          "3 0 1 2\n-3 0 2 3\n4 0 1 2 3\r\n-4 0 1 4 3\n")
    # Polygon lines, fanned into triangles among the others: a pentagon, a hexagon with a
    # negative count, a line with too few corners for a face, then a triangle and a quad.
    write("off_reader_fuzz", "polygons.off",
          "OFF\n6 6 0\n0 0 0\n1 0 0\n2 1 0\n1 2 0\n0 2 0\n-1 1 0\n"
          "5 0 1 2 3 4\n-6 5 4 3 2 1 0\n2 0 1\n3 0 1 2\n4 0 1 2 3\n7 0 1 2 3 4 5 0\n")
    # A closed cube of quads only: its contour is one closed loop.
    write("off_reader_fuzz", "quad_cube.off",
          "OFF\n8 6 0\n-1 -1 -1\n1 -1 -1\n1 1 -1\n-1 1 -1\n-1 -1 1\n1 -1 1\n1 1 1\n-1 1 1\n"
          "4 0 3 2 1\n4 4 5 6 7\n4 0 1 5 4\n4 1 2 6 5\n4 2 3 7 6\n4 3 0 4 7\n")


def ply_header(fmt, vertex_props, face_props, extra=""):
    return ("ply\nformat %s 1.0\ncomment seed\nelement vertex %d\n%selement face %d\n%s%send_header\n"
            % (fmt, len(VERTS), vertex_props, len(FACES), face_props, extra))


XYZ = "property float x\nproperty float y\nproperty float z\n"
LIST = "property list uchar int vertex_indices\n"


def ply_seeds():
    t = "ply_reader_fuzz"
    body = "".join("%g %g %g\n" % v for v in VERTS)
    body += "".join("%d %s\n" % (len(f), " ".join(map(str, f))) for f in FACES)
    write(t, "ascii.ply", ply_header("ascii", XYZ, LIST) + body)
    for name, fmt, e in (("le.ply", "binary_little_endian", "<"), ("be.ply", "binary_big_endian", ">")):
        data = b"".join(struct.pack(e + "3f", *v) for v in VERTS)
        data += b"".join(struct.pack(e + "B%di" % len(f), len(f), *f) for f in FACES)
        write(t, name, ply_header(fmt, XYZ, LIST).encode() + data)
    # Other types and orders, skipped vertex properties, a face property after the list, and an
    # element after the faces.
    vprops = "property uchar red\nproperty double z\nproperty short y\nproperty list uchar float w\nproperty int x\n"
    fprops = "property list ushort uint vertex_indices\nproperty float q\n"
    data = b""
    for x, y, z in VERTS:
        data += struct.pack("<Bdh", 7, z, int(y)) + struct.pack("<B2f", 2, 0.5, 1.5) + struct.pack("<i", int(x))
    for f in FACES:
        data += struct.pack("<H%dI" % len(f), len(f), *f) + struct.pack("<f", 1.0)
    data += struct.pack("<B", 9)
    write(t, "layout.ply", ply_header("binary_little_endian", vprops, fprops,
                                      "element extra 1\nproperty uchar e\n").encode() + data)


def sub_seeds():
    t = "sub_reader_fuzz"
    # One tetrahedron and one octahedron sharing nothing, every crease section used once.
    s = "1\n0\n1\n0 1\n1\n0 1 2\n1\n0 1 2 3\n1\n4 5 6 7 8 9\n10\n"
    s += "0 0 0\n1 0 0\n0 1 0\n0 0 1\n2 0 0\n3 0 0\n2 1 0\n3 1 0\n2 0 1\n3 0 1\n"
    write(t, "small.sub", s)
    write(t, "empty_sections.sub", "0\n0\n0\n0\n0\n1\n0 0 0\n")


def stl_seeds():
    t = "stl_reader_fuzz"
    # Two triangles sharing an edge, one corner written as -0: binary with a header that begins
    # with "solid", and ASCII with CRLF, capitals and a second solid.
    tris = [((0, 0, 0), (1, 0, 0), (0, 1, 0)), ((1, 0, 0), (1, 1, -0.0), (0, 1, 0))]
    data = struct.pack("<80sI", b"solid seed", len(tris))
    for tri in tris:
        data += struct.pack("<3f", 0, 0, 1) + b"".join(struct.pack("<3f", *p) for p in tri)
        data += struct.pack("<H", 0)
    write(t, "binary.stl", data)
    text = "solid seed\r\n"
    for tri in tris:
        text += "  facet normal 0 0 1\r\n    outer loop\r\n"
        text += "".join("      vertex %g %g %g\r\n" % p for p in tri)
        text += "    endloop\r\n  endfacet\r\n"
    text += "endsolid seed\r\nSOLID two\nFACET NORMAL 0 0 0 OUTER LOOP VERTEX 0 0 1e0 "
    text += "VERTEX 1 0 1 VERTEX 0 1 1 ENDLOOP ENDFACET\nendsolid\n"
    write(t, "ascii.stl", text)


def obj_seeds():
    t = "obj_reader_fuzz"
    text = "# seed\nmtllib m.mtl\no seed\n"
    text += "".join("v %g %g %g\n" % v for v in VERTS)
    text += "v 2 2 2 1.0 0.5 0.25\nvt 0 0\nvt 1 0\nvn 0 0 1\ng part\nusemtl red\ns 1\n"
    text += "f 1 2 3\nf 1/1 3/2 4/1 5/2\nf 1//1 2//1 6//1\nf 2/1/1 3/2/1 6/1/1\n"
    text += "f -6 -5 \\\r\n -1\nl 1 2\n"
    write(t, "forms.obj", text)


def model_seeds():
    # The first byte chooses the kind of file: '0' OFF, '1' PLY, '2' SUB, '3' STL, '4' OBJ; the rest is a seed of
    # the reader's own corpus.
    for kind, target, names in (("0", "off_reader_fuzz", ("mixed.off", "patch_ext.off", "polygons.off",
                                                          "quad_cube.off")),
                                ("1", "ply_reader_fuzz", ("ascii.ply", "le.ply")),
                                ("2", "sub_reader_fuzz", ("small.sub", "ridge_tet.sub")),
                                ("3", "stl_reader_fuzz", ("binary.stl", "ascii.stl")),
                                ("4", "obj_reader_fuzz", ("forms.obj",))):
        for n in names:
            with open(os.path.join("fuzz", "corpus", target, n), "rb") as f:
                write("model_load_fuzz", n, kind.encode() + f.read())


def transform_seeds():
    # What the viewer writes: translation and pan scale, then the 16 matrix elements a line each.
    rot = [0.866025, 0.5, 0, 0, -0.5, 0.866025, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]
    write("transform_file_fuzz", "turned.txt",
          "12 -7 30 0.010000\n" + "".join("%f\n" % m for m in rot))
    write("transform_file_fuzz", "short.txt", "1 2 3\n")


def store_seeds():
    # Plane lists: type 1 (a point per plane), type 2 (normal, right, up, point per plane, the
    # point in the 1000-unit cube), with CRLF line ends and a record split over lines.
    write("plane_file_fuzz", "type1.txt", "1 3\n0 0 0\n0.5 0 0\n0 0 -0.5\n")
    write("plane_file_fuzz", "type2.txt",
          "2 2\r\n0 0 1 1 0 0 0 1 0 498.5 498.5 498.5\r\n"
          "0.6 0 0.8 0 1 0\n-0.8 0 0.6 400 500 600\n")
    # Contour text as the writer of "N.txt" writes it: counts, points, 1-based edges.
    write("contour_text_fuzz", "triangle.txt",
          "3 3\n0.000000 0.000000 0.000000\n1.000000 0.000000 0.000000\n"
          "0.000000 1.000000 0.000000\n1 2\n2 3\n3 1\n")


def analyze_header(e, nx, ny, nz, datatype, bitpix):
    h = bytearray(348)
    struct.pack_into(e + "i", h, 0, 348)
    struct.pack_into(e + "8h", h, 40, 4, nx, ny, nz, 1, 0, 0, 0)
    struct.pack_into(e + "hh", h, 70, datatype, bitpix)
    struct.pack_into(e + "8f", h, 76, 0, 1.0, 1.0, 1.5, 0, 0, 0, 0)
    h[4:14] = b"dsr\0\0\0\0\0\0\0"
    return bytes(h)


def tool_seeds():
    # Analyze: a 4 x 3 x 2 scan as 16-bit integers (little-endian voxels), its header in both byte
    # orders, and one as 8-bit voxels with a short image.
    img16 = b"".join(struct.pack("<h", 100 * i - 900) for i in range(24))
    write("analyze_fuzz", "le16.bin", analyze_header("<", 4, 3, 2, 4, 16) + img16)
    write("analyze_fuzz", "be16.bin", analyze_header(">", 4, 3, 2, 4, 16) + img16)
    write("analyze_fuzz", "short8.bin", analyze_header("<", 4, 3, 2, 2, 8) + bytes(range(20)))
    # MRC: a 4 x 3 x 2 map of floats in both byte orders, and one of signed bytes.
    for name, e, mode, vox in (("native.mrc", "<", 2, b"".join(struct.pack("<f", 0.25 * i) for i in range(24))),
                               ("swapped.mrc", ">", 2, b"".join(struct.pack(">f", 0.25 * i) for i in range(24))),
                               ("bytes.mrc", "<", 0, bytes(range(24)))):
        h = bytearray(1024)
        struct.pack_into(e + "10i", h, 0, 4, 3, 2, mode, 0, 0, 0, 4, 3, 2)
        struct.pack_into(e + "6f", h, 40, 3.0, 2.0, 1.0, 90.0, 90.0, 90.0)
        struct.pack_into(e + "3f", h, 76, 0.0, 5.75, 2.875)
        struct.pack_into(e + "f", h, 216, 1.5)
        write("mrc_fuzz", name, bytes(h) + vox)
    # Cell values of the fuzz targets' refined tetrahedron: 1376 tetrahedra, 680 octahedra at
    # level 4, a sum and a weight per line; and a file that ends early.
    write("cell_file_fuzz", "full.hu", "".join("%d.5 %d\n" % (i % 50, 1 + i % 3) for i in range(2056)))
    write("cell_file_fuzz", "short.hu", "1.5 2\n3 4\n")
    # Distance points around the tetrahedron, with a value each.
    write("distance_file_fuzz", "points.pst",
          "5\n-1 -1 -1 0.5\n1 -1 -1 1.5\n0 1 -1 2\n0 0 1 4\n0 0 0 3\n")


if __name__ == "__main__":
    off_seeds()
    ply_seeds()
    sub_seeds()
    stl_seeds()
    obj_seeds()
    model_seeds()
    transform_seeds()
    store_seeds()
    tool_seeds()
