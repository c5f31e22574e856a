#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "subdiv/volume_mesh.h"

// Small control meshes built in code, shared by the subdivision, driver and editing tests.
namespace planecut::fixtures {

// Sets the counts from the array sizes (positions: 3 floats per vertex).
inline VolumeMesh finish(VolumeMesh m) {
  m.nOriVerts = static_cast<int>(m.orivertl.size() / 3);
  m.nCrVerts = static_cast<int>(m.crvertl.size());
  m.nCrEdges = static_cast<int>(m.credgel.size() / 2);
  m.nCrTris = static_cast<int>(m.crtril.size() / 3);
  m.nTets = static_cast<int>(m.tetl.size() / 4);
  m.nOcts = static_cast<int>(m.octl.size() / 6);
  return m;
}

// The unit corner tetrahedron, positively oriented, no crease elements.
inline VolumeMesh unitTet() {
  VolumeMesh m;
  m.orivertl = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
  m.tetl = {0, 1, 2, 3};
  return finish(m);
}

// The same tetrahedron with every corner, edge and face a crease element; faces wound outwards.
inline VolumeMesh creaseTet() {
  VolumeMesh m = unitTet();
  m.crvertl = {0, 1, 2, 3};
  m.credgel = {0, 1, 0, 2, 0, 3, 1, 2, 1, 3, 2, 3};
  m.crtril = {0, 2, 1, 0, 3, 2, 0, 1, 3, 1, 2, 3};
  return finish(m);
}

// The octahedron with corners on the axes at distance 1; corners 0-5, 1-4, 2-3 opposite.
// This corner order measures negative (det(o1-o0, o2-o0, o5-o0) = -2).
inline VolumeMesh unitOctahedron() {
  VolumeMesh m;
  m.orivertl = {0, 0, 1, 1, 0, 0, 0, 1, 0, 0, -1, 0, -1, 0, 0, 0, 0, -1};
  m.octl = {0, 1, 2, 3, 4, 5};
  return finish(m);
}

inline double det3(const float* a, const float* b, const float* c, const float* o) {
  double u[3], v[3], w[3];
  for (int k = 0; k < 3; ++k) {
    u[k] = double(a[k]) - o[k];
    v[k] = double(b[k]) - o[k];
    w[k] = double(c[k]) - o[k];
  }
  return u[0] * (v[1] * w[2] - v[2] * w[1]) - u[1] * (v[0] * w[2] - v[2] * w[0]) +
         u[2] * (v[0] * w[1] - v[1] * w[0]);
}

// Orientation measures: det(t1-t0, t2-t0, t3-t0) and det(o1-o0, o2-o0, o5-o0).
inline double tetMeasure(const std::vector<float>& p, const std::int32_t* t) {
  return det3(&p[3 * t[1]], &p[3 * t[2]], &p[3 * t[3]], &p[3 * t[0]]);
}
inline double octMeasure(const std::vector<float>& p, const std::int32_t* o) {
  return det3(&p[3 * o[1]], &p[3 * o[2]], &p[3 * o[5]], &p[3 * o[0]]);
}

inline std::array<float, 3> vertex(const std::vector<float>& p, int i) {
  return {p[3 * i], p[3 * i + 1], p[3 * i + 2]};
}

}  // namespace planecut::fixtures
