#pragma once

#include <cstdint>
#include <vector>

namespace planecut {

// Curvature estimates at the vertices of a closed two-manifold triangle mesh (verts: 3 floats
// per vertex, tris: 3 indices per triangle, triNormals: a unit normal per triangle). For vertex
// v, with S the sum of the doubled areas of its triangles:
//   out[3v]     K = angle defect (2 pi minus the sum of its inner angles) / S
//   out[3v + 1] H = sum over its edges of the angle between the two face normals times the
//                   edge length, / (4 S)
//   out[3v + 2] H^2 - K
// A vertex without area gets 0 for all three. Returns false after one line starting "Wrong!"
// when the mesh is not closed and two-manifold (an edge count other than nTris * 3 / 2 prints
// "Wrong! <edges> <expected>") or after a line naming a bad index or missing normals.
bool estimateCurvature(int nVerts, const std::vector<float>& verts, int nTris,
                       const std::vector<std::int32_t>& tris, const std::vector<float>& triNormals,
                       std::vector<float>& out);

// The three estimates, each scaled to [0, 1] over the mesh (0 for a component without spread),
// as colours: 3 floats per vertex into `colors`, and a "Curvature computed." line with the
// ranges. False, with `colors` untouched, when estimateCurvature refuses the mesh.
bool curvatureColors(int nVerts, const std::vector<float>& verts, int nTris,
                     const std::vector<std::int32_t>& tris, const std::vector<float>& triNormals,
                     std::vector<float>& colors);

}  // namespace planecut
