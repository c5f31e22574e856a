#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace planecut {

// A triangle mesh as the SlicePlane takes it: 3 floats per vertex, 3 indices per triangle.
struct BenchMesh {
  std::vector<float> verts;
  std::vector<std::int32_t> tris;
  int vertexCount() const { return static_cast<int>(verts.size() / 3); }
  int triangleCount() const { return static_cast<int>(tris.size() / 3); }
};

// A closed, bumpy, star-shaped surface over a subdivided cube: 12 * k * k triangles
// (k = 86 gives 88 752, the size of a typical scanned surface).
BenchMesh makeBumpySurface(int k);

// One 1-to-4 split of every triangle at its edge midpoints (a mesh four times the size with the
// same shape). New vertices follow the old ones in order of first use; the four children of a
// triangle follow each other.
BenchMesh subdivideMidpoints(const BenchMesh& m);

// The bumpy surface with k = 86 split `levels` times: 88 752 triangles at level 0, 1.42 M at
// level 2, 5.68 M at level 3, 22.7 M at level 4. A finer base grid k gives the sizes between:
// k = 121 at level 4 is 45.0 M triangles.
BenchMesh makeBenchSurface(int levels, int k = 86);

// Maps the mesh into the display cube as the Model does: p' = s (p - corner) - 1.5 with the low
// corner of the bounding box and s = 3 / (its largest extent).
void normaliseIntoDisplayCube(BenchMesh& m);

// The mesh as a binary STL file (every triangle with its three corner positions and a zero
// normal), an ASCII STL file (coordinates as "%e", as exporters write them) and a Wavefront OBJ
// file ("v" lines with "%.6f", then "f" lines). Return false when the file cannot be written.
bool writeBinaryStl(const BenchMesh& m, const std::string& path);
bool writeAsciiStl(const BenchMesh& m, const std::string& path);
bool writeObj(const BenchMesh& m, const std::string& path);

// Reads the triangles of a mesh file with the Model's readers (chosen by ".off", ".ply", ".stl",
// ".obj" in the path) and normalises them with the reader's cube, as the Model does. Returns false after the
// reader's message when the file cannot be read.
bool loadBenchMesh(const std::string& path, BenchMesh& m);

// The protocol's planes: unit normal normalize(0.3, 0.2, 1.0), centres t * normal for `count`
// values of t evenly spaced in [-1.2, 1.2].
struct BenchPlane {
  float center[3];
  float normal[3];
};
std::vector<BenchPlane> protocolPlanes(int count);

}  // namespace planecut
