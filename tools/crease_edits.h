#pragma once

#include <cstdint>

#include "base/volume_mesh.h"
#include "slice/display_cube.h"

namespace planecut {

// Edits of a control mesh at its vertices a and b (both in 0 .. nOriVerts-1).

// Adds a to the crease vertices, or removes it.
void flipCreaseVertex(VolumeMesh& m, std::int32_t a);
// Removes the crease edge {a, b}, or adds it when it is an edge of a crease face; false when
// neither happened.
bool flipCreaseEdge(VolumeMesh& m, std::int32_t a, std::int32_t b);
// Splits the edge {a, b} of crease faces and tetrahedra at its midpoint, a new control vertex;
// false when no face or tetrahedron has that edge, or, with a message, when an octahedron has.
bool splitControlEdge(VolumeMesh& m, std::int32_t a, std::int32_t b);

// Writes m as a ".sub" file, mapped from the display cube back into the coordinates of the mesh
// file (through the normalisation cube); "Can't open file %s to write." when
// it cannot be created.
void writeSubFile(const VolumeMesh& m, const char* path, const DisplayCube& cube);

}  // namespace planecut
