#pragma once

#include <vector>

#include "base/volume_mesh.h"

namespace planecut {

// Moves the control vertices so that the display mesh (the nVerts vertices of `control` refined
// `level` times, descent flags of currentTet) passes, in the least-squares sense, through the
// nRefVerts reference points: each point pulls its nearest display vertex that the centre
// vertex (the first control vertex on no crease face) does not move; five conjugate-gradient
// steps per axis from the current positions; the centre vertex goes to the mean of the others.
// Prints its progress; returns false, with a message and `control` unchanged, without a centre
// vertex, reference points or a display vertex to match, or when the weights are too large.
bool fitControlMesh(VolumeMesh& control, int level, int currentTet, int nVerts,
                    const std::vector<float>& verts, int nRefVerts,
                    const std::vector<float>& refVerts);

}  // namespace planecut
