#pragma once

#include <vector>

#include "app/registry.h"

namespace planecut {

// The entries that put the plane at an exact place: mesh coordinates, step sizes and the step
// keys, undo and redo, planes through picked vertices, plane lists and sweeps. The table lists
// them after the plane motions.
std::vector<Operation> planePlacementOperations();

}  // namespace planecut
