/*
 * Turns the results of a finished loop search into text, either a multi-line report on a stream or
 * one short string. Nothing is measured here: the values come ready from ContourLoops, already in
 * mesh units. The junctions are the exception, being kept as point indices, so the report also
 * needs the contour's display points and the settings that map them to the mesh.
 */
#include "slice/contour_measure.h"

#include <cstdio>

namespace planecut {

namespace {

void printPoint(std::ostream& out, const double* p) {
  out << "(" << p[0] << ", " << p[1] << ", " << p[2] << ")";
}

}  // namespace

void printMeasurements(std::ostream& out, const float* points, const ContourLoops& loops,
                       const LoopSettings& settings) {
  out << "Contour: " << loops.loops.size() << " loops, " << loops.closedLoops() << " closed, "
      << loops.openLoops << " open; area " << loops.area << "; length " << loops.length
      << "; junctions " << loops.junctions.size() << "; near-duplicates "
      << loops.nearDuplicates << std::endl;
  // Loops are numbered from 1 and stop at kMaxListedLoops: with 25 loops, 20 are listed and the
  // line after them says 5 more.
  for (std::size_t i = 0; i < loops.loops.size() && i < kMaxListedLoops; ++i) {
    const ContourLoop& L = loops.loops[i];
    out << "  loop " << i + 1 << ": " << (L.closed ? "closed" : "open") << ", " << L.count
        << " points, length " << L.length << ", area " << L.area << ", depth " << L.depth
        << ", centroid ";
    printPoint(out, L.centroid);
    // The same loop in the plane's own axes (mesh point . right, mesh point . up).
    out << "; in the plane: centroid (" << L.centroid2[0] << ", " << L.centroid2[1] << "), box ("
        << L.boxMin[0] << ", " << L.boxMin[1] << ") to (" << L.boxMax[0] << ", " << L.boxMax[1]
        << ")" << std::endl;
  }
  if (loops.loops.size() > kMaxListedLoops)
    out << "  ... and " << loops.loops.size() - kMaxListedLoops
        << " more loops (planecut-batch --measure lists them all)" << std::endl;
  // Junctions stop at the same limit without a closing line; the summary still gives their full
  // number.
  for (std::size_t i = 0; i < loops.junctions.size() && i < kMaxListedLoops; ++i) {
    double p[3];
    // The index counts points of three floats, so point 4 starts at float 12.
    settings.toMesh(points + 3 * static_cast<std::size_t>(loops.junctions[i].point), p);
    out << "  junction at ";
    printPoint(out, p);
    out << ": " << loops.junctions[i].edges << " edges" << std::endl;
  }
  if (loops.nanPoints > 0)
    out << "  " << loops.nanPoints
        << (loops.nanPoints == 1 ? " point is not a number" : " points are not numbers")
        << ": left out of the loops" << std::endl;
  if (loops.badEdges > 0)
    out << "  " << loops.badEdges
        << (loops.badEdges == 1 ? " edge names a point that does" : " edges name points that do")
        << " not exist: left out" << std::endl;
}

std::string loopSummaryLine(const ContourLoops& loops) {
  char buf[160];
  std::snprintf(buf, sizeof buf, "Loops: %zu (%d closed, %d open)  area %g  length %g",
                loops.loops.size(), loops.closedLoops(), loops.openLoops, loops.area,
                loops.length);
  std::string line = buf;
  // Appended as a string, so this part does not count against the fixed buffer.
  if (!loops.junctions.empty()) line += "  junctions " + std::to_string(loops.junctions.size());
  return line;
}

}  // namespace planecut
