#pragma once

// Contour loops of the Model's contours, and how the measurements read on the console and in
// the overlay.

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "slice/contour_loops.h"

namespace planecut {

class Model;

// The current contour: the Model's own scale and corner (mesh units) and its plane's right and
// up axes.
LoopSettings currentLoopSettings(const Model& m);
// Stored contour k: the second and third stored axes as right and up (right, up for contours of
// plane files; a contour stored by write-current keeps up before right, so its 2-D coordinates
// come out exchanged).
LoopSettings storedLoopSettings(const Model& m, std::size_t k);

// The lines of the console command: a summary, then one line per loop (the first kMaxListed),
// then the junctions and any left-out points or edges. points: the contour the loops index.
void printMeasurements(std::ostream& out, const float* points, const ContourLoops& loops,
                       const LoopSettings& settings);
constexpr std::size_t kMaxListedLoops = 20;

// The loops of the Model's current contour for what is drawn every frame (the overlay line,
// open loops in the contour drawing): found again only when the contour may have changed, that
// is when the plane frame, the list sizes or the values at a few sample places differ.
class CurrentLoops {
 public:
  const ContourLoops& of(const Model& m);

 private:
  std::vector<double> key_;
  std::vector<double> scratch_;
  ContourLoopFinder finder_;
  ContourLoops loops_;
  bool valid_ = false;
};
// The viewer's one cache.
CurrentLoops& currentLoops();

// One short line: "Loops: 2 (1 closed, 1 open)  area 3.14159  length 9.42478".
std::string loopSummaryLine(const ContourLoops& loops);

}  // namespace planecut
