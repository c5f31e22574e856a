/*
 * Edits a control mesh in place by rewriting vertex positions, leaving its connectivity alone.
 * Moves add a scaled pointer offset; scaling, reflection and rotation take the centroid once,
 * before any vertex changes, because recomputing it midway would mix old and new positions.
 */
#include "subdiv/editing.h"

#include <cmath>
#include <cstddef>

#include "base/vec3.h"

namespace planecut {

namespace {

// Centroid of the control vertices: coordinates summed in single precision in vertex order, then
// divided by the vertex count.
Vec3 controlCentroid(const VolumeMesh& c) {
  Vec3 sum;
  // Avoids dividing by zero; the callers' loops then run no times, so the result goes unused.
  if (c.nOriVerts <= 0) return sum;
  for (int i = 0; i < c.nOriVerts; ++i)
    for (int k = 0; k < 3; ++k) sum[k] += c.orivertl[3 * std::size_t(i) + k];
  const float n = float(c.nOriVerts);
  return Vec3(sum.x / n, sum.y / n, sum.z / n);
}

// Model units per pixel of pointer motion.
constexpr float kMoveStep = 0.005f;

void moveBy(float* p, const float u[3], float du, const float w[3], float dw) {
  // With du = 10 and dw = 0 the point shifts by 0.05 u.
  for (int k = 0; k < 3; ++k) p[k] = (du * u[k] + dw * w[k]) * kMoveStep + p[k];
}

}  // namespace

void moveControlVertex(VolumeMesh& control, int v, const float u[3], float du, const float w[3],
                       float dw) {
  moveBy(&control.orivertl[3 * std::size_t(v)], u, du, w, dw);
}

void moveControlVertices(VolumeMesh& control, const float u[3], float du, const float w[3],
                         float dw) {
  for (int i = 0; i < control.nOriVerts; ++i)
    moveBy(&control.orivertl[3 * std::size_t(i)], u, du, w, dw);
}

void scaleControlVertices(VolumeMesh& control, float s) {
  const Vec3 cent = controlCentroid(control);
  for (int i = 0; i < control.nOriVerts; ++i) {
    float* p = &control.orivertl[3 * std::size_t(i)];
    // s = 0 keeps the size and -1 collapses it onto the centroid; s = 0.5 takes 4 about centroid 2
    // to 2 + 1.5 * 2 = 5.
    for (int k = 0; k < 3; ++k) p[k] = cent[k] + (s + 1.0f) * (p[k] - cent[k]);
  }
}

void reflectControlVertices(VolumeMesh& control) {
  const Vec3 cent = controlCentroid(control);
  for (int i = 0; i < control.nOriVerts; ++i) {
    float* p = &control.orivertl[3 * std::size_t(i)];
    // Negating all three offsets flips the sign of each cell's orientation determinant.
    for (int k = 0; k < 3; ++k) p[k] = cent[k] - (p[k] - cent[k]);
  }
}

void rotateControlVertices(VolumeMesh& control, const float u[3], float a, const float w[3],
                           float b) {
  const Vec3 U(u[0], u[1], u[2]), W(w[0], w[1], w[2]);
  const Vec3 nz = cross(U, W);
  const Vec3 cent = controlCentroid(control);
  const float ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
  for (int i = 0; i < control.nOriVerts; ++i) {
    float* p = &control.orivertl[3 * std::size_t(i)];
    const Vec3 r = Vec3(p[0], p[1], p[2]) - cent;
    // Unless U and W are orthonormal, rebuilding from these projections distorts the shape even at
    // zero angles.
    const float N = dot(U, r), L = dot(W, r), M = dot(nz, r);
    const float N1 = ca * N + sa * M;
    const float M1 = ca * M - sa * N;
    // The second turn starts from M1, not M, so the order matters. For a = 90 degrees, b = 0 and r
    // = U, M1 = -1 and the vertex ends at cent - nz.
    const float L2 = cb * L - sb * M1;
    const float M2 = sb * L + cb * M1;
    for (int k = 0; k < 3; ++k) p[k] = cent[k] + N1 * U[k] + L2 * W[k] + M2 * nz[k];
  }
}

}  // namespace planecut
