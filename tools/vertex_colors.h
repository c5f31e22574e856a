#pragma once

#include <vector>

namespace planecut {

// Colourings of nVerts vertices (3 floats each): on success `colors` holds 3 floats per vertex,
// the "Colors computed." line has been printed and the result is true; on a missing or
// unreadable input one line says why, `colors` is untouched and the result is false.

// Each vertex takes the value of the map "colors.mrc" at its position (coordinates used as grid
// coordinates), spread from grey (lowest) to orange (highest).
bool colorsFromMrc(int nVerts, const std::vector<float>& verts, std::vector<float>& colors);
// Each vertex takes the value of the nearest point of "distance.pst" within a box of
// half-width 1, spread from blue (lowest) to red (highest).
bool colorsFromDistances(int nVerts, const std::vector<float>& verts, std::vector<float>& colors);

// For each of the nRefVerts reference points: the distance to the nearest of the nVerts
// vertices / 0.15, or 1 when none is nearer than 0.15.
std::vector<float> refDistances(int nRefVerts, const std::vector<float>& refVerts, int nVerts,
                                const std::vector<float>& verts);

}  // namespace planecut
