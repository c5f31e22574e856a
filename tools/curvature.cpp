#include "tools/curvature.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "base/vec3.h"
#include "slice/edge_hash.h"

namespace planecut {

namespace {

constexpr double kPi = 3.141592653589793;

float length(const Vec3& a) { return std::sqrt(dot(a, a)); }

// Angle between two vectors. The cosine is clamped because rounding can take it just past +-1
// for (anti)parallel vectors, where acos would give NaN; a zero vector has angle 0.
float angle(const Vec3& a, const Vec3& b) {
  const float den = length(a) * length(b);
  if (!(den > 0.0f)) return 0.0f;
  return std::acos(std::clamp(dot(a, b) / den, -1.0f, 1.0f));
}

Vec3 at(const std::vector<float>& v, std::size_t i) {
  return {v[3 * i], v[3 * i + 1], v[3 * i + 2]};
}

// One edge of the table: its vertices (lower first) and its two triangles, -1 until set.
struct EdgeEntry {
  std::int32_t lower = -1;
  std::int32_t higher = -1;
  std::int32_t first = -1;
  std::int32_t second = -1;
};

}  // namespace

bool estimateCurvature(int nVerts, const std::vector<float>& verts, int nTris,
                       const std::vector<std::int32_t>& tris, const std::vector<float>& triNormals,
                       std::vector<float>& out) {
  const auto nv = static_cast<std::size_t>(std::max(nVerts, 0));
  const auto nt = static_cast<std::size_t>(std::max(nTris, 0));
  if (verts.size() < 3 * nv || tris.size() < 3 * nt) {
    std::printf("Curvature: the mesh arrays are shorter than their counts.\n");
    return false;
  }
  if (triNormals.size() < 3 * nt) {
    std::printf("Curvature: the face normals have not been computed.\n");
    return false;
  }
  for (std::size_t i = 0; i < 3 * nt; ++i) {
    if (tris[i] < 0 || static_cast<std::size_t>(tris[i]) >= nv) {
      std::printf("Curvature: triangle %zu refers to vertex %d of %zu.\n", i / 3, tris[i], nv);
      return false;
    }
  }

  std::vector<int> triCount(nv, 0);
  std::vector<float> areaSum(nv, 0.0f), turning(nv, 0.0f), bending(nv, 0.0f);
  const std::size_t expected = nt * 3 / 2;
  std::vector<EdgeEntry> edges(expected);
  EdgeHash hash;
  std::int32_t next = 0;
  int crowded = 0;  // edges met by a third triangle
  for (std::size_t t = 0; t < nt; ++t) {
    const std::int32_t* c = &tris[3 * t];
    const Vec3 e1 =
        at(verts, static_cast<std::size_t>(c[1])) - at(verts, static_cast<std::size_t>(c[0]));
    const Vec3 e2 =
        at(verts, static_cast<std::size_t>(c[2])) - at(verts, static_cast<std::size_t>(c[1]));
    const Vec3 e3 = Vec3(0, 0, 0) - e1 - e2;
    // Turning angles: pi minus the inner angle at each corner.
    const float a[3] = {angle(e3, e1), angle(e1, e2), angle(e2, e3)};
    const float doubledArea = length(cross(e1, e2));
    for (int k = 0; k < 3; ++k) {
      const auto v = static_cast<std::size_t>(c[k]);
      ++triCount[v];
      areaSum[v] += doubledArea;
      turning[v] += a[k];
      const std::int32_t lo = std::min(c[k], c[(k + 1) % 3]);
      const std::int32_t hi = std::max(c[k], c[(k + 1) % 3]);
      const std::int32_t e = hash.findOrAddDirected(lo, hi, next);
      if (e == next) ++next;
      // Edges beyond the table are only counted: the count check below rejects the mesh.
      if (static_cast<std::size_t>(e) >= expected) continue;
      EdgeEntry& entry = edges[static_cast<std::size_t>(e)];
      entry.lower = lo;
      entry.higher = hi;
      if (entry.first < 0) {
        entry.first = static_cast<std::int32_t>(t);
      } else if (entry.second < 0) {
        entry.second = static_cast<std::int32_t>(t);
      } else {
        ++crowded;
      }
    }
  }
  if (static_cast<std::size_t>(next) != expected) {
    std::printf("Wrong! %d %zu\n", next, expected);
    return false;
  }
  // The count alone can balance an edge of three triangles against one of a single triangle;
  // either would pair a face with a missing neighbour.
  int open = 0;
  for (const EdgeEntry& e : edges) open += e.second < 0;
  if (open > 0 || crowded > 0) {
    std::printf("Wrong! %d edges do not join exactly two triangles.\n", open + crowded);
    return false;
  }

  for (const EdgeEntry& e : edges) {
    const auto lo = static_cast<std::size_t>(e.lower), hi = static_cast<std::size_t>(e.higher);
    const float len = length(at(verts, lo) - at(verts, hi));
    const float theta = angle(at(triNormals, static_cast<std::size_t>(e.first)),
                              at(triNormals, static_cast<std::size_t>(e.second)));
    bending[lo] += theta * len;
    bending[hi] += theta * len;
  }

  out.assign(3 * nv, 0.0f);
  for (std::size_t v = 0; v < nv; ++v) {
    const double s = areaSum[v];
    if (!(s > 0.0)) continue;
    const double k = (turning[v] - (triCount[v] - 2) * kPi) / s;
    const double h = bending[v] / (4.0 * s);
    out[3 * v] = static_cast<float>(k);
    out[3 * v + 1] = static_cast<float>(h);
    out[3 * v + 2] = static_cast<float>(h * h - k);
  }
  return true;
}

bool curvatureColors(int nVerts, const std::vector<float>& verts, int nTris,
                     const std::vector<std::int32_t>& tris, const std::vector<float>& triNormals,
                     std::vector<float>& colors) {
  std::vector<float> values;
  if (!estimateCurvature(nVerts, verts, nTris, tris, triNormals, values)) return false;
  float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
  const auto nv = values.size() / 3;
  for (std::size_t v = 0; v < nv; ++v) {
    for (int k = 0; k < 3; ++k) {
      const float x = values[3 * v + static_cast<std::size_t>(k)];
      if (v == 0) {
        lo[k] = hi[k] = x;
      } else if (x > hi[k]) {
        hi[k] = x;
      } else if (x < lo[k]) {
        lo[k] = x;
      }
    }
  }
  for (std::size_t v = 0; v < nv; ++v) {
    for (int k = 0; k < 3; ++k) {
      float& x = values[3 * v + static_cast<std::size_t>(k)];
      // A component without spread would divide 0 by 0: it shows its lowest colour.
      x = hi[k] > lo[k] ? (x - lo[k]) / (hi[k] - lo[k]) : 0.0f;
    }
  }
  colors = std::move(values);
  std::printf("Curvature computed. Max: %f %f %f Min: %f %f %f\n", hi[0], hi[1], hi[2], lo[0],
              lo[1], lo[2]);
  return true;
}

}  // namespace planecut
