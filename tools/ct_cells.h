#pragma once

#include <vector>

#include "base/volume_mesh.h"
#include "slice/display_cube.h"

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

// CT values per level-4 cell of a volume mesh: for every tetrahedron, then every octahedron, the
// sum of HU x volume and the weight, the volume.
struct CtCellSet {
  std::vector<float> tetSums, tetWeights, octSums, octWeights;
};

// Samples the Analyze CT image of the header `path` at the centre of every level-4 cell of
// `control` (in display coordinates, mapped back through the normalisation cube boundsCorner,
// boundsExtent). On success: the set, the level-4 cell counts and the total of the sums, and
// true. False, with what went wrong printed, when the image cannot be read or the mesh refined.
// Cell centres outside the scan take its lowest value (one line says how many).
bool sampleCtVolume(const char* path, const VolumeMesh& control, int currentTet,
                    const DisplayCube& cube, CtCellSet& out, int& tets, int& octs, float& total);

// Reads a set from "<base>_4.hu" for the level-4 cells of `control` (counts into tets, octs);
// false after a message for a missing or short file.
bool readCtCells(const char* base, const VolumeMesh& control, CtCellSet& out, int& tets, int& octs);

// Writes a set to "<base>_4.hu".
void writeCtSums(const char* base, const std::vector<float>& tetSums,
                 const std::vector<float>& tetWeights, const std::vector<float>& octSums,
                 const std::vector<float>& octWeights);
// Writes cell colours of `level`, as HU, to "<base>_<level>.den".
void writeCtColors(const char* base, int level, const std::vector<float>& tetColors,
                   const std::vector<float>& octColors);

// Colours of the cells of `level` (cellTets, cellOcts of them) from the level-4 sets A and B
// (ctTets, ctOcts cells): mode 0 the windowed mean of A, 1 that of B, 2 |A - B| / the window.
// False after a message, the colours untouched, when a set that the mode uses does not fit.
bool ctCellColors(int mode, const CtCellSet& setA, const CtCellSet& setB, int ctTets, int ctOcts,
                  int level, int cellTets, int cellOcts, std::vector<float>& tetColors,
                  std::vector<float>& octColors);

}  // namespace planecut
