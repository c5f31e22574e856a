#pragma once

#include <vector>

namespace planecut {

// The volume weight of a cell piece: ((P2 - P3) . ((P1 - P0) x (P2 - P1))) / 6, the negative of
// the usual signed volume det(P1 - P0, P2 - P0, P3 - P0) / 6. Cells of positive orientation
// measure get negative weights; the mean of a cell (sum / weight) does not depend on the sign.
float tetVolume(const float* p0, const float* p1, const float* p2, const float* p3);

// Tetrahedron and octahedron counts after `levels` refinements (T' = 4T + 8O, O' = T + 6O);
// false when a count would not fit in an int.
bool refinedCellCounts(int tets, int octs, int levels, int& outTets, int& outOcts);

// One level of aggregation of per-cell values, children to parents, in the child order of the
// refinement: every parent tetrahedron has four child tetrahedra and one child octahedron, taken
// in turn; every parent octahedron, after all parent tetrahedra, eight child tetrahedra and six
// child octahedra. False when the child counts are no refinement of any parent counts.
bool aggregateCells(const std::vector<float>& childTets, const std::vector<float>& childOcts,
                    std::vector<float>& parentTets, std::vector<float>& parentOcts);

}  // namespace planecut
