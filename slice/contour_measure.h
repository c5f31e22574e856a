#pragma once

// How the measurements of a contour's loops read on the console and in the overlay.

#include <cstddef>
#include <ostream>
#include <string>

#include "slice/contour_loops.h"

namespace planecut {

// The lines of the console command: a summary, then one line per loop (the first kMaxListed),
// then the junctions and any left-out points or edges. points: the contour the loops index.
void printMeasurements(std::ostream& out, const float* points, const ContourLoops& loops,
                       const LoopSettings& settings);
constexpr std::size_t kMaxListedLoops = 20;

// One short line: "Loops: 2 (1 closed, 1 open)  area 3.14159  length 9.42478".
std::string loopSummaryLine(const ContourLoops& loops);

}  // namespace planecut
