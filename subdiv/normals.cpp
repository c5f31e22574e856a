#include "subdiv/normals.h"

#include <cmath>
#include <cstddef>

namespace planecut {

namespace {

inline Vec3 point(const float* p, std::int32_t i) {
  const float* q = p + 3 * static_cast<std::size_t>(i);
  return {q[0], q[1], q[2]};
}

// Unit length by division, as the normals have always been computed; a zero vector stays zero so
// that degenerate faces add nothing to their corners.
inline Vec3 unit(Vec3 v) {
  const float s = v.x * v.x + v.y * v.y + v.z * v.z;
  if (s > 0) {
    const float len = std::sqrt(s);
    v.x /= len;
    v.y /= len;
    v.z /= len;
  }
  return v;
}

inline void store(std::vector<float>& out, std::size_t i, const Vec3& n) {
  out[3 * i] = n.x;
  out[3 * i + 1] = n.y;
  out[3 * i + 2] = n.z;
}

}  // namespace

Vec3 triangleNormal(const Vec3& p0, const Vec3& p1, const Vec3& p2) {
  return unit(cross(p1 - p0, p2 - p1));
}

Vec3 quadNormal(const Vec3 p[4]) {
  Vec3 h[4];
  for (int r = 0; r < 4; ++r) h[r] = 0.5f * (p[(r + 1) % 4] - p[r]);
  return unit(cross(h[2] - h[0], h[3] - h[1]));
}

void meshNormals(int nVerts, const std::vector<float>& verts, int nTris,
                 const std::vector<std::int32_t>& tris, int nQuads,
                 const std::vector<std::int32_t>& quadinds, std::vector<float>& vertNormals,
                 std::vector<float>& triNormals, std::vector<float>& quadNormals) {
  const std::size_t nv = static_cast<std::size_t>(nVerts);
  vertNormals.assign(3 * nv, 0.0f);
  triNormals.resize(3 * static_cast<std::size_t>(nTris));
  quadNormals.resize(3 * static_cast<std::size_t>(nQuads));
  std::vector<int> touches(nv, 0);
  const float* P = verts.data();

  auto addToCorner = [&](std::int32_t v, const Vec3& n) {
    ++touches[static_cast<std::size_t>(v)];
    float* s = &vertNormals[3 * static_cast<std::size_t>(v)];
    s[0] += n.x;
    s[1] += n.y;
    s[2] += n.z;
  };

  for (int t = 0; t < nTris; ++t) {
    const std::int32_t* c = &tris[3 * static_cast<std::size_t>(t)];
    const Vec3 n = triangleNormal(point(P, c[0]), point(P, c[1]), point(P, c[2]));
    for (int k = 0; k < 3; ++k) addToCorner(c[k], n);
    store(triNormals, static_cast<std::size_t>(t), n);
  }

  for (int q = 0; q < nQuads; ++q) {
    const std::int32_t* c = &quadinds[4 * static_cast<std::size_t>(q)];
    const Vec3 p[4] = {point(P, c[0]), point(P, c[1]), point(P, c[2]), point(P, c[3])};
    const Vec3 n = quadNormal(p);
    for (int k = 0; k < 4; ++k) addToCorner(c[k], n);
    store(quadNormals, static_cast<std::size_t>(q), n);
  }

  for (std::size_t v = 0; v < nv; ++v) {
    if (touches[v] == 0) continue;
    const float count = static_cast<float>(touches[v]);
    float* s = &vertNormals[3 * v];
    store(vertNormals, v, unit(Vec3(s[0] / count, s[1] / count, s[2] / count)));
  }
}

}  // namespace planecut
