#pragma once

namespace planecut {

// Corner-number tables of the volume cells. An octahedron's corners 0-5, 1-4 and 2-3 are
// opposite (not joined by an edge), so corners 0-1-2 and 3-4-5 form two opposite faces.

// The three edges of a crease face.
inline constexpr int trimap[3][2] = {{0, 1}, {0, 2}, {1, 2}};
// The six edges of a tetrahedron.
inline constexpr int tetmap[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
// The twelve edges of an octahedron: every corner pair that is not opposite.
inline constexpr int octmap[12][2] = {{0, 1}, {1, 2}, {0, 2}, {3, 4}, {4, 5}, {3, 5},
                                      {0, 3}, {1, 3}, {1, 5}, {2, 5}, {2, 4}, {0, 4}};

// Every face of a cell once, as corner triples. For a cell of positive orientation measure
// (tetrahedron: det(t1-t0, t2-t0, t3-t0); octahedron: det(o1-o0, o2-o0, o5-o0)) the right-hand
// normal of each face points into the cell.
inline constexpr int tetFaceTable[4][3] = {{0, 1, 2}, {0, 2, 3}, {0, 3, 1}, {1, 3, 2}};
inline constexpr int octFaceTable[8][3] = {{0, 1, 2}, {3, 4, 5}, {0, 4, 3}, {0, 2, 4},
                                           {2, 5, 4}, {2, 1, 5}, {1, 3, 5}, {1, 0, 3}};

}  // namespace planecut
