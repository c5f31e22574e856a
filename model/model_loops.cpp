/*
 * Turns the Model's current and stored contours into loops, section properties and output files.
 * The current contour passes through two chained caches: CurrentLoops compares the Model's data
 * with its own copies and searches again on a difference, and CurrentSection compares just the
 * generation number which that search advances. Both hand out references to results they own, so a
 * later refresh changes what a caller still holds. Stored contours go through one ContourOutputs
 * object per call instead.
 */
#include "model/model_loops.h"

#include <cstring>

#include "model/model.h"

namespace planecut {

namespace {

LoopSettings settingsWith(const Model& m, const float right[3], const float up[3]) {
  return LoopSettings::forMesh(m.displayCube(), right, up);
}

}  // namespace

LoopSettings currentLoopSettings(const Model& m) {
  const float right[3] = {m.planeRight.x, m.planeRight.y, m.planeRight.z};
  const float up[3] = {m.planeUp.x, m.planeUp.y, m.planeUp.z};
  return settingsWith(m, right, up);
}

LoopSettings storedLoopSettings(const Model& m, std::size_t k) {
  // Each stored contour has nine floats, three axes of three. For k = 2 the frame starts at 18, so
  // right is read from 21 and up from 24.
  return settingsWith(m, &m.contourFrames[9 * k + 3], &m.contourFrames[9 * k + 6]);
}

const ContourLoops& CurrentLoops::of(const Model& m) {
  std::vector<double>& k = scratch_;
  k.clear();
  // The plane's centre is not part of the key, because the loop settings depend on the axes and
  // the cube alone.
  for (int i = 0; i < 3; ++i) k.insert(k.end(), {m.planeRight[i], m.planeUp[i], m.cubeCorner[i]});
  k.push_back(m.cubeExtent);
  // The whole contour is compared: an edit of the mesh or a contour read from a file may change
  // a few points only, with the plane where it was. A comparison is far cheaper than a search.
  if (!valid_ || k != key_ || !sameBits(m.curVerts, verts_) || !sameBits(m.curEdges, edges_)) {
    finder_.find(m.curVerts.data(), m.curVerts.size() / 3, m.curEdges.data(), m.curEdges.size() / 2,
                 currentLoopSettings(m), loops_);
    // The old key's buffer goes to scratch_, where the next call clears and refills it.
    key_.swap(k);
    verts_ = m.curVerts;
    edges_ = m.curEdges;
    valid_ = true;
    ++generation_;
  }
  return loops_;
}

CurrentLoops& currentLoops() {
  static CurrentLoops cache;
  return cache;
}

const SectionResult& CurrentSection::of(const Model& m) {
  CurrentLoops& loops = currentLoops();
  // This must come before the generation test, since of() is what advances the generation when the
  // contour has changed.
  const ContourLoops& l = loops.of(m);
  if (!valid_ || generation_ != loops.generation()) {
    calc_.compute(m.curVerts.data(), l, currentLoopSettings(m), result_);
    generation_ = loops.generation();
    valid_ = true;
  }
  return result_;
}

CurrentSection& currentSection() {
  static CurrentSection cache;
  return cache;
}

bool writeStoreOutputs(Model& m, const ContourOutputChoice& choice) {
  ContourOutputs out;
  out.setSlicePlane(&m.slicePlane);
  if (!out.begin(choice, m.displayCube())) return false;
  const std::size_t n = m.contourVerts.size();
  // Every span is measured before the first contour goes out, so the store is walked twice when an
  // output needs spans.
  if (out.needsSpans())
    for (std::size_t k = 0; k < n; ++k) out.measureSpan(&m.contourFrames[9 * k], m.contourVerts[k]);
  // Plane centres are passed on only when there is one for each contour; otherwise all contours
  // get a null centre.
  const bool planesKnown = m.contourPlanes.size() == n;
  for (std::size_t k = 0; k < n; ++k) {
    if (!out.contour(k, &m.contourFrames[9 * k], m.contourVerts[k], m.contourEdges[k],
                     planesKnown ? m.contourPlanes[k].center : nullptr))
      return false;
    if (m.storeProgress) m.storeProgress(static_cast<int>(k + 1), static_cast<int>(n));
  }
  return out.finish();
}

}  // namespace planecut
