#include "subdiv/normals.h"

#include <cmath>
#include <cstddef>
#include <system_error>
#include <thread>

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

namespace {

// Large meshes are worked on two threads; below this many faces a thread costs more than it saves.
constexpr std::size_t kTwoThreadsFrom = 200000;

// Runs work(begin, end) over [0, n) in two halves, the second on another thread when n is large
// and a thread can be had.
template <class Work>
void inTwoHalves(std::size_t n, const Work& work) {
  const std::size_t half = n / 2;
  if (n >= kTwoThreadsFrom) {
    try {
      std::thread other(work, half, n);
      work(std::size_t{0}, half);
      other.join();
      return;
    } catch (const std::system_error&) {
    }
  }
  work(std::size_t{0}, n);
}

}  // namespace

void meshNormals(int nVerts, const std::vector<float>& verts, int nTris,
                 const std::vector<std::int32_t>& tris, int nQuads,
                 const std::vector<std::int32_t>& quadinds, std::vector<float>& vertNormals,
                 std::vector<float>& triNormals, std::vector<float>& quadNormals) {
  const std::size_t nv = static_cast<std::size_t>(nVerts);
  const std::size_t nt = static_cast<std::size_t>(nTris > 0 ? nTris : 0);
  const std::size_t nq = static_cast<std::size_t>(nQuads > 0 ? nQuads : 0);
  vertNormals.assign(3 * nv, 0.0f);
  triNormals.resize(3 * nt);
  quadNormals.resize(3 * nq);
  std::vector<int> touches(nv, 0);
  const float* P = verts.data();

  // Face normals: each face on its own.
  inTwoHalves(nt + nq, [&](std::size_t begin, std::size_t end) {
    for (std::size_t f = begin; f < end; ++f) {
      if (f < nt) {
        const std::int32_t* c = &tris[3 * f];
        store(triNormals, f, triangleNormal(point(P, c[0]), point(P, c[1]), point(P, c[2])));
      } else {
        const std::size_t q = f - nt;
        const std::int32_t* c = &quadinds[4 * q];
        const Vec3 p[4] = {point(P, c[0]), point(P, c[1]), point(P, c[2]), point(P, c[3])};
        store(quadNormals, q, quadNormal(p));
      }
    }
  });

  // Vertex normals: the mean of the normals of the faces at the vertex, triangles first, then
  // quads, each in file order. Each thread owns a range of vertices and visits every face, so
  // every sum is formed in the same order as on one thread and the result does not depend on
  // the number of threads.
  inTwoHalves(nv, [&](std::size_t lo, std::size_t hi) {
    auto addToCorner = [&](std::int32_t corner, const float* n) {
      const std::size_t v = static_cast<std::size_t>(corner);
      if (v < lo || v >= hi) return;
      ++touches[v];
      float* s = &vertNormals[3 * v];
      s[0] += n[0];
      s[1] += n[1];
      s[2] += n[2];
    };
    for (std::size_t t = 0; t < nt; ++t)
      for (int k = 0; k < 3; ++k) addToCorner(tris[3 * t + k], &triNormals[3 * t]);
    for (std::size_t q = 0; q < nq; ++q)
      for (int k = 0; k < 4; ++k) addToCorner(quadinds[4 * q + k], &quadNormals[3 * q]);
    for (std::size_t v = lo; v < hi; ++v) {
      if (touches[v] == 0) continue;
      const float count = static_cast<float>(touches[v]);
      float* s = &vertNormals[3 * v];
      store(vertNormals, v, unit(Vec3(s[0] / count, s[1] / count, s[2] / count)));
    }
  });
}

}  // namespace planecut
