#include <cmath>
#include <cstddef>
#include <cstdio>
#include <vector>

#include "model/model.h"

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

// Right-hand normal of the triangle (p0, p1, p2).
inline Vec3 triangleNormal(const Vec3& p0, const Vec3& p1, const Vec3& p2) {
  return unit(cross(p1 - p0, p2 - p1));
}

// Normal of a quad, possibly non-planar: the cross product of the line joining the midpoints of
// edges 0 and 2 with the line joining the midpoints of edges 1 and 3.
inline Vec3 quadNormal(const Vec3 p[4]) {
  Vec3 h[4];
  for (int r = 0; r < 4; ++r) h[r] = 0.5f * (p[(r + 1) % 4] - p[r]);
  return unit(cross(h[2] - h[0], h[3] - h[1]));
}

inline void store(std::vector<float>& out, std::size_t i, const Vec3& n) {
  out[3 * i] = n.x;
  out[3 * i + 1] = n.y;
  out[3 * i + 2] = n.z;
}

}  // namespace

void Model::computeNormals() {
  ++drawGeneration;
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

  if (extended) {
    // Quads over the low corners of their vertices' cubes; the vertex sums stay as they are.
    cubeQuadNormals.resize(3 * static_cast<std::size_t>(nQuads));
    if (cubes.size() >= nv) {
      for (int q = 0; q < nQuads; ++q) {
        const std::int32_t* c = &quadinds[4 * static_cast<std::size_t>(q)];
        Vec3 p[4];
        for (int k = 0; k < 4; ++k) {
          const VertexCell& cell = cubes[static_cast<std::size_t>(c[k])];
          p[k] = Vec3(cell.x, cell.y, cell.z);
        }
        store(cubeQuadNormals, static_cast<std::size_t>(q), quadNormal(p));
      }
    }

    // One normal per extra triangle, kept in the floats of its first vertex's slot.
    extraNormals.resize(static_cast<std::size_t>(nExtraVerts));
    const float* E = extraVerts.data();
    for (int i = 0; i + 2 < nExtraVerts; i += 3) {
      const Vec3 n = triangleNormal(point(E, i), point(E, i + 1), point(E, i + 2));
      extraNormals[static_cast<std::size_t>(i)] = n.x;
      extraNormals[static_cast<std::size_t>(i) + 1] = n.y;
      extraNormals[static_cast<std::size_t>(i) + 2] = n.z;
    }
    std::printf("Normal got.\n");

    importTriNormals.assign(3 * static_cast<std::size_t>(nImportTris), 0.0f);
    const float* I = importVerts.data();
    for (int t = 0; t < nImportTris; ++t) {
      const std::int32_t* c = &importTris[3 * static_cast<std::size_t>(t)];
      store(importTriNormals, static_cast<std::size_t>(t),
            triangleNormal(point(I, c[0]), point(I, c[1]), point(I, c[2])));
    }
  }

  for (std::size_t v = 0; v < nv; ++v) {
    if (touches[v] == 0) continue;
    const float count = static_cast<float>(touches[v]);
    float* s = &vertNormals[3 * v];
    store(vertNormals, v, unit(Vec3(s[0] / count, s[1] / count, s[2] / count)));
  }
}

}  // namespace planecut
