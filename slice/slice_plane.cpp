#include "slice/slice_plane.h"

#include <cmath>

namespace planecut {

void SlicePlane::attachMesh(int nVerts, const float* verts, int nTris, const std::int32_t* tris) {
  nMeshVerts = nVerts;
  meshVerts = verts;
  nMeshTris = nTris;
  meshTris = tris;
  meshSet = true;
}

void SlicePlane::setFrame(const float c[3], const float n[3], const float r[3], const float u[3]) {
  for (int k = 0; k < 3; ++k) {
    center[k] = c[k];
    normal[k] = n[k];
    right[k] = r[k];
    up[k] = u[k];
  }
  frameSet = true;
}

float SlicePlane::signedDistance(const float* p) const {
  float dx = p[0] - center[0];
  float dy = p[1] - center[1];
  float dz = p[2] - center[2];
  return dx * normal[0] + dy * normal[1] + dz * normal[2];
}

void SlicePlane::classifyVertices(int* sideOf) const {
  for (int i = 0; i < nMeshVerts; ++i) {
    float d = signedDistance(meshVerts + 3 * i);
    // The tolerance is a double constant compared against |d| widened to double.
    if (std::fabs(static_cast<double>(d)) < 1e-7)
      sideOf[i] = 0;
    else if (d < 0.0f)
      sideOf[i] = -1;
    else
      sideOf[i] = 1;
  }
}

void SlicePlane::edgePoint(int a, int b, float out[3]) const {
  const float* A = meshVerts + 3 * a;
  const float* B = meshVerts + 3 * b;
  float dA = signedDistance(A);
  float dB = signedDistance(B);
  float wA = -dB / (dA - dB);
  float wB = dA / (dA - dB);
  for (int k = 0; k < 3; ++k) out[k] = wA * A[k] + wB * B[k];
}

void SlicePlane::extractContour(std::vector<float>& points, std::vector<std::int32_t>& edges) {
  points.clear();
  edges.clear();
  if (!meshSet || !frameSet) return;

  sideOf_.resize(static_cast<std::size_t>(nMeshVerts));
  classifyVertices(sideOf_.data());
  const int* s = sideOf_.data();
  const std::int32_t* T = meshTris;
  edges_.clear();
  std::int32_t n = 0;

  // First pass: one point per distinct crossing edge, numbered in order of first encounter.
  for (int t = 0; t < nMeshTris; ++t) {
    const std::int32_t* c = T + 3 * t;
    for (int k = 0; k < 3; ++k) {
      int a = c[k], b = c[(k + 1) % 3];
      if (s[a] * s[b] == -1 && edges_.findOrAdd(a, b, n) == n) {
        float p[3];
        edgePoint(a, b, p);
        points.insert(points.end(), p, p + 3);
        ++n;
      }
    }
  }

  pointOf_.assign(static_cast<std::size_t>(nMeshVerts), -1);
  auto emitVertex = [&](std::int32_t v) {
    if (pointOf_[v] == -1) {
      const float* p = meshVerts + 3 * v;
      points.insert(points.end(), p, p + 3);
      pointOf_[v] = static_cast<std::int32_t>(points.size() / 3 - 1);
    }
    return pointOf_[v];
  };

  // Second pass: at most one segment per triangle.
  for (int t = 0; t < nMeshTris; ++t) {
    const std::int32_t* c = T + 3 * t;
    int s0 = s[c[0]], s1 = s[c[1]], s2 = s[c[2]];
    if (s0 == s1 && s1 == s2) continue;  // all above, all below, or lying in the plane
    int sk[3] = {s0, s1, s2};
    int z = (s0 == 0) + (s1 == 0) + (s2 == 0);
    if (z == 0) {
      std::int32_t pair[2];
      int m = 0;
      for (int k = 0; k < 3; ++k) {
        if (sk[k] * sk[(k + 1) % 3] == -1) pair[m++] = edges_.findOrAdd(c[k], c[(k + 1) % 3], 0);
      }
      edges.push_back(pair[0]);
      edges.push_back(pair[1]);
    } else if (z == 1) {
      int sum = s0 + s1 + s2;
      if (sum == 2 || sum == -2) continue;  // touches the plane at one vertex only
      int k = sk[0] == 0 ? 0 : (sk[1] == 0 ? 1 : 2);
      std::int32_t p = emitVertex(c[k]);
      edges.push_back(p);
      edges.push_back(edges_.findOrAdd(c[(k + 1) % 3], c[(k + 2) % 3], 0));
    } else {  // z == 2: the edge opposite the off-plane vertex lies in the plane
      int k = sk[0] != 0 ? 0 : (sk[1] != 0 ? 1 : 2);
      std::int32_t a = c[(k + 1) % 3], b = c[(k + 2) % 3];
      if (edges_.findOrAdd(a, b, n) != n) continue;  // a neighbour emitted it already
      ++n;
      std::int32_t pa = emitVertex(a);
      edges.push_back(pa);
      std::int32_t pb = emitVertex(b);
      edges.push_back(pb);
    }
  }
}

int SlicePlane::extractSegments(std::vector<float>& segments) const {
  segments.clear();
  if (!meshSet || !frameSet) return 0;
  for (int t = 0; t < nMeshTris; ++t) {
    const float* V[3];
    float d[3];
    bool b[3];
    for (int i = 0; i < 3; ++i) {
      V[i] = meshVerts + 3 * meshTris[3 * t + i];
      d[i] = signedDistance(V[i]);
      b[i] = d[i] > 0.0f;
    }
    if (b[0] == b[1] && b[1] == b[2]) continue;
    int odd = (b[0] != b[1] && b[0] != b[2]) ? 0 : (b[1] != b[0] ? 1 : 2);
    // Point on the edge from the odd vertex Vo to W: W + t (Vo - W), t = |d_W / ((Vo - W).n)|.
    auto cut = [&](int w, float out[3]) {
      float diff[3];
      for (int k = 0; k < 3; ++k) diff[k] = V[odd][k] - V[w][k];
      float dn = diff[0] * normal[0] + diff[1] * normal[1] + diff[2] * normal[2];
      float tt = std::fabs(d[w] / dn);
      for (int k = 0; k < 3; ++k) out[k] = V[w][k] + tt * diff[k];
    };
    // Order of the two points: odd V1: V1-V2 then V1-V3; odd V2: V1-V2 then V2-V3;
    // odd V3: V2-V3 then V1-V3.
    int first = odd == 0 ? 1 : (odd == 1 ? 0 : 1);
    int second = odd == 0 ? 2 : (odd == 1 ? 2 : 0);
    float p[6];
    cut(first, p);
    cut(second, p + 3);
    segments.insert(segments.end(), p, p + 6);
  }
  return static_cast<int>(segments.size() / 6);
}

}  // namespace planecut
