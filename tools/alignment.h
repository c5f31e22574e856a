#pragma once

#include "base/volume_mesh.h"

namespace planecut {

// The principal frame of n points (3 floats each): the centroid, the eigenvalues of the
// covariance (mean of (p - c)(p - c)^T) in decreasing order, and the unit axes, row q belonging
// to eigenvalue q. Prints "Centroid: ...", "Eigenvalues: ..." and "Axis %d: ..." lines.
// Returns false, after one line saying why, for no points or a zero eigenvalue (points on a
// plane, a line or one spot), which no scale ratio can be taken from.
bool principalAxes(int n, const float* points, float centroid[3], float eigvals[3],
                   float axes[3][3]);

// How the source axes are turned to face the landmark axes before an alignment.
enum class AxisSigns {
  kEach,          // every axis whose dot product with its landmark axis is negative
  kAllOrNothing,  // all three axes, and only when all three dot products are negative
};
void matchAxisSigns(const float landmarkAxes[3][3], float sourceAxes[3][3], AxisSigns rule);

// The outputs of principalAxes in one record.
struct PrincipalFrame {
  float centroid[3];
  float eigvals[3];
  float axes[3][3];
};
bool frameOf(int n, const float* points, PrincipalFrame& f);

// Moves every control vertex so that the source frame lands on the landmark frame, each axis
// scaled by the square root of the eigenvalue ratio. The source eigenvalues must be positive
// (frameOf returned true).
void transformControl(VolumeMesh& control, const PrincipalFrame& landmarks,
                      const PrincipalFrame& source);

}  // namespace planecut
