#pragma once

#include <cstdint>
#include <vector>

#include "base/vec3.h"

namespace planecut {

// Right-hand unit normal of the triangle (p0, p1, p2); zero for a degenerate triangle.
Vec3 triangleNormal(const Vec3& p0, const Vec3& p1, const Vec3& p2);

// Unit normal of a quad, possibly non-planar: the cross product of the line joining the
// midpoints of edges 0 and 2 with the line joining the midpoints of edges 1 and 3.
Vec3 quadNormal(const Vec3 p[4]);

// Normals of a mesh of nTris triangles and nQuads quads over nVerts vertices (3 floats each):
// one per face, and one per vertex, the unit mean of the normals of the faces at it (zero for
// a vertex on no face). The output arrays are sized 3 floats per element.
void meshNormals(int nVerts, const std::vector<float>& verts, int nTris,
                 const std::vector<std::int32_t>& tris, int nQuads,
                 const std::vector<std::int32_t>& quads, std::vector<float>& vertNormals,
                 std::vector<float>& triNormals, std::vector<float>& quadNormals);

}  // namespace planecut
