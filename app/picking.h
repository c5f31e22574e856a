#pragma once

#include <cstdint>

namespace planecut {

// The screen-right (u) and screen-up (w) directions in model coordinates for a view rotation
// (column-major, as the graphics library stores it): the transposed rotation applied to the
// screen's x and y axes, each scaled to unit length.
void screenAxes(const float rotMatrix[16], float u[3], float w[3]);

// The first name of the first hit record of a selection buffer (records: name count, minimum
// depth, maximum depth, names), or -1 when there is no hit or the record carries no name. The
// first record wins, whatever its depth; a negative count (the buffer overflowed) still has it.
int firstHitName(int hits, const std::uint32_t* buffer, int bufferSize);

// Picks the first hit of a selection pass: selects that vertex of the one Model, if any.
void processHits(int hits, const std::uint32_t* buffer, int bufferSize);

}  // namespace planecut
