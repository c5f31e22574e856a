/*
 * Fits one point cloud's principal frame onto another's and carries a control mesh along. A frame
 * comes from the eigenvectors of the points' covariance, computed in double and stored as float.
 * Eigenvectors have no fixed sign, so the source axes are turned towards the landmark axes before
 * the mesh is moved; otherwise it could land mirrored or turned about.
 */
#include "tools/alignment.h"

#include <Eigen/Eigenvalues>
#include <cmath>
#include <cstddef>
#include <cstdio>

namespace planecut {

namespace {

// An eigenvalue below this fraction of the largest is rounding noise around zero: the points
// have no spread along that axis.
constexpr double kFlatRatio = 1e-10;

}  // namespace

bool frameOf(int n, const float* points, PrincipalFrame& f) {
  return principalAxes(n, points, f.centroid, f.eigvals, f.axes);
}

void transformControl(VolumeMesh& control, const PrincipalFrame& l, const PrincipalFrame& m) {
  float r[3];
  // Eigenvalues are variances, so the root of their ratio is a length scale: 4 over 1 stretches
  // that axis by 2. A zero source eigenvalue would divide by zero.
  for (int q = 0; q < 3; ++q) r[q] = std::sqrt(l.eigvals[q] / m.eigvals[q]);
  for (std::size_t v = 0; v < static_cast<std::size_t>(control.nOriVerts); ++v) {
    float* p = &control.orivertl[3 * v];
    float proj[3];
    // All three projections are taken before p is overwritten below, since each one reads the
    // whole old position.
    for (int q = 0; q < 3; ++q) {
      proj[q] = 0.0f;
      for (int k = 0; k < 3; ++k) proj[q] += (p[k] - m.centroid[k]) * m.axes[q][k];
    }
    for (int k = 0; k < 3; ++k) {
      float out = l.centroid[k];
      for (int q = 0; q < 3; ++q) out += proj[q] * r[q] * l.axes[q][k];
      p[k] = out;
    }
  }
}

bool principalAxes(int n, const float* points, float centroid[3], float eigvals[3],
                   float axes[3][3]) {
  if (n <= 0) {
    std::printf("Principal axes: there are no points.\n");
    return false;
  }
  Eigen::Vector3d c = Eigen::Vector3d::Zero();
  for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i)
    c += Eigen::Vector3d(points[3 * i], points[3 * i + 1], points[3 * i + 2]);
  c /= n;
  Eigen::Matrix3d cov = Eigen::Matrix3d::Zero();
  for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
    const Eigen::Vector3d d =
        Eigen::Vector3d(points[3 * i], points[3 * i + 1], points[3 * i + 2]) - c;
    cov += d * d.transpose();
  }
  // Dividing by n keeps eigenvalues comparable between clouds with different point counts.
  cov /= n;
  const Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> solver(cov);
  // The solver sorts ascending; axis 0 is the direction of the largest spread.
  for (int q = 0; q < 3; ++q) {
    centroid[q] = static_cast<float>(c[q]);
    eigvals[q] = static_cast<float>(solver.eigenvalues()[2 - q]);
    for (int k = 0; k < 3; ++k) axes[q][k] = static_cast<float>(solver.eigenvectors()(k, 2 - q));
  }
  std::printf("Centroid: %f %f %f\n", centroid[0], centroid[1], centroid[2]);
  std::printf("Eigenvalues: %g %g %g\n", eigvals[0], eigvals[1], eigvals[2]);
  for (int q = 0; q < 3; ++q)
    std::printf("Axis %d: %f %f %f\n", q, axes[q][0], axes[q][1], axes[q][2]);
  const double largest = solver.eigenvalues()[2];
  // The negated comparisons also reject NaN. The float test catches a positive double that became
  // zero when narrowed. The outputs are already filled here, even when false is returned.
  if (!(largest > 0.0) || !(solver.eigenvalues()[0] > largest * kFlatRatio) ||
      !(eigvals[2] > 0.0f)) {
    std::printf("Principal axes: the %d points do not span a volume.\n", n);
    return false;
  }
  return true;
}

void matchAxisSigns(const float l[3][3], float m[3][3], AxisSigns rule) {
  bool reversed[3];
  // Perpendicular axes give 0 and count as not reversed.
  for (int q = 0; q < 3; ++q)
    reversed[q] = l[q][0] * m[q][0] + l[q][1] * m[q][1] + l[q][2] * m[q][2] < 0.0f;
  const bool all = reversed[0] && reversed[1] && reversed[2];
  for (int q = 0; q < 3; ++q)
    if (rule == AxisSigns::kEach ? reversed[q] : all)
      for (int k = 0; k < 3; ++k) m[q][k] = -m[q][k];
}

}  // namespace planecut
