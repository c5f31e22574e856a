#pragma once

#include <cstdint>
#include <vector>

#include "base/volume_mesh.h"

namespace planecut {

// One level of volumetric tetrahedron/octahedron subdivision with crease rules; replaces `mesh`
// by the refined mesh.
//
// Split: every edge gets its midpoint and every octahedron its centre; a tetrahedron becomes four
// corner tetrahedra and one inner octahedron, an octahedron eight face tetrahedra and six corner
// octahedra, a crease edge two crease edges, a crease face four. Old vertices keep their numbers;
// new ones are numbered in order of first use over the crease edges, crease faces, tetrahedra and
// octahedra (each octahedron's centre right after the midpoints it made first). New cell arrays
// hold the children of every old tetrahedron, then those of every old octahedron.
//
// Average: crease vertices keep their data; vertices on crease edges follow the cubic B-spline
// curve rule, vertices on crease faces a valence-dependent surface rule, all others the
// tetrahedron and octahedron masks. Every rule is an affine combination, applied to all `dim`
// floats per vertex, so the same call refines positions (dim 3) or per-vertex weight vectors.
// A vertex that no element uses comes out as zeros.
//
// tetFlags / octFlags hold one int per tetrahedron / octahedron; each child carries its parent's
// flag. Precondition: every index lies in 0 .. nOriVerts-1, orivertl holds nOriVerts * dim
// floats, the flag arrays hold nTets and nOcts entries, and every new count fits in an int.
// If an allocation fails, std::bad_alloc propagates and the inputs are left unchanged.
void refineLevel(VolumeMesh& mesh, std::vector<std::int32_t>& tetFlags,
                 std::vector<std::int32_t>& octFlags, int dim);

// Element counts after `levels` refinements of `mesh`, in 64 bits so callers can refuse a level
// whose counts would not fit in the 32-bit indices. Vertices are an upper bound (every edge of
// every element counted as distinct); the cell, crease edge and crease face counts are exact.
struct RefinedCounts {
  std::int64_t vertsBound = 0;
  std::int64_t crEdges = 0;
  std::int64_t crTris = 0;
  std::int64_t tets = 0;
  std::int64_t octs = 0;
};
RefinedCounts refinedCounts(const VolumeMesh& mesh, int levels);

}  // namespace planecut
