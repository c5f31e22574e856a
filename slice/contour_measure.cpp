#include "slice/contour_measure.h"

#include <cstdio>

#include "model/model.h"

namespace planecut {

namespace {

LoopSettings settingsWith(const Model& m, const float right[3], const float up[3]) {
  return LoopSettings::forMesh(m.boundsExtent, m.boundsCorner, right, up);
}

void printPoint(std::ostream& out, const double* p) {
  out << "(" << p[0] << ", " << p[1] << ", " << p[2] << ")";
}

}  // namespace

LoopSettings currentLoopSettings(const Model& m) {
  const float right[3] = {m.planeRight.x, m.planeRight.y, m.planeRight.z};
  const float up[3] = {m.planeUp.x, m.planeUp.y, m.planeUp.z};
  return settingsWith(m, right, up);
}

LoopSettings storedLoopSettings(const Model& m, std::size_t k) {
  return settingsWith(m, &m.contourFrames[9 * k + 3], &m.contourFrames[9 * k + 6]);
}

void printMeasurements(std::ostream& out, const float* points, const ContourLoops& loops,
                       const LoopSettings& settings) {
  out << "Contour: " << loops.loops.size() << " loops, " << loops.closedLoops() << " closed, "
      << loops.openLoops << " open; area " << loops.area << "; length " << loops.length
      << "; junctions " << loops.junctions.size() << "; near-duplicates "
      << loops.nearDuplicates << std::endl;
  for (std::size_t i = 0; i < loops.loops.size() && i < kMaxListedLoops; ++i) {
    const ContourLoop& L = loops.loops[i];
    out << "  loop " << i + 1 << ": " << (L.closed ? "closed" : "open") << ", " << L.count
        << " points, length " << L.length << ", area " << L.area << ", depth " << L.depth
        << ", centroid ";
    printPoint(out, L.centroid);
    out << std::endl;
  }
  if (loops.loops.size() > kMaxListedLoops)
    out << "  ... and " << loops.loops.size() - kMaxListedLoops
        << " more loops (planecut-batch --measure lists them all)" << std::endl;
  for (std::size_t i = 0; i < loops.junctions.size() && i < kMaxListedLoops; ++i) {
    double p[3];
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

const ContourLoops& CurrentLoops::of(const Model& m) {
  std::vector<double>& k = scratch_;
  k.clear();
  const SlicePlane& sp = m.slicePlane;
  for (int i = 0; i < 3; ++i)
    k.insert(k.end(), {sp.center[i], sp.normal[i], sp.right[i], sp.up[i], m.planeRight[i],
                       m.planeUp[i], m.boundsCorner[i]});
  k.push_back(m.boundsExtent);
  k.push_back(static_cast<double>(m.curVerts.size()));
  k.push_back(static_cast<double>(m.curEdges.size()));
  for (std::size_t i = 0, n = m.curVerts.size(); n > 0 && i < 32; ++i)
    k.push_back(m.curVerts[i * n / 32]);
  for (std::size_t i = 0, n = m.curEdges.size(); n > 0 && i < 16; ++i)
    k.push_back(m.curEdges[i * n / 16]);
  if (!valid_ || k != key_) {
    finder_.find(m.curVerts.data(), m.curVerts.size() / 3, m.curEdges.data(),
                 m.curEdges.size() / 2, currentLoopSettings(m), loops_);
    key_.swap(k);
    valid_ = true;
  }
  return loops_;
}

CurrentLoops& currentLoops() {
  static CurrentLoops cache;
  return cache;
}

std::string loopSummaryLine(const ContourLoops& loops) {
  char buf[160];
  std::snprintf(buf, sizeof buf, "Loops: %zu (%d closed, %d open)  area %g  length %g",
                loops.loops.size(), loops.closedLoops(), loops.openLoops, loops.area,
                loops.length);
  std::string line = buf;
  if (!loops.junctions.empty()) line += "  junctions " + std::to_string(loops.junctions.size());
  return line;
}

}  // namespace planecut
