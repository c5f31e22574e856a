#pragma once

#include <vector>

#include "app/registry.h"

namespace planecut {

// The entries of section properties: the current plane's section on the console and in the
// window, and the stored contours' section file and profile picture. The table lists them after
// the other per-contour outputs.
std::vector<Operation> sectionOperations();

// The quantities profiles draw (sectionValueNames numbers), as profile-of last set them; empty:
// the default ones.
std::vector<int>& chosenProfileQuantities();

}  // namespace planecut
