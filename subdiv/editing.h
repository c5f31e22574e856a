#pragma once

#include "base/volume_mesh.h"

namespace planecut {

// Edits of the control vertices' positions (u, w: screen right and up in model coordinates;
// du, dw: pixels; angles in radians). Scale, reflection and rotation act about the centroid of
// the control vertices.

// Moves control vertex v, which must lie in 0 .. nOriVerts-1.
void moveControlVertex(VolumeMesh& control, int v, const float u[3], float du, const float w[3],
                       float dw);
void moveControlVertices(VolumeMesh& control, const float u[3], float du, const float w[3],
                         float dw);
// Every vertex goes to centroid + (s + 1) (p - centroid).
void scaleControlVertices(VolumeMesh& control, float s);
void reflectControlVertices(VolumeMesh& control);
// Turns by a in the plane of u and nz = u x w, then by b in the plane of w and nz; for
// orthonormal u and w that is a rotation about the centroid, by a about w and then by b about u.
void rotateControlVertices(VolumeMesh& control, const float u[3], float a, const float w[3],
                           float b);

}  // namespace planecut
