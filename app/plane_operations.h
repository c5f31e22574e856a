#pragma once

#include <vector>

#include "app/registry.h"
#include "model/plane_placement.h"

namespace planecut {

// The entries that put the plane at an exact place: mesh coordinates, step sizes and the step
// keys, undo and redo, planes through picked vertices, plane lists and sweeps. The table lists
// them after the plane motions.
std::vector<Operation> planePlacementOperations();

// The line of the last sweep that was stored: the section outputs of the store give each
// plane's position along it while the store holds exactly that sweep's planes (otherwise
// storedSweepLine is false, and positions are measured from the first stored plane).
void rememberSweepLine(const std::vector<PlaneFrame>& frames, const SweepLine& line);
bool storedSweepLine(const Model& m, double origin[3], double dir[3]);

}  // namespace planecut
