#include "model/model_loops.h"

#include "model/model.h"

namespace planecut {

namespace {

LoopSettings settingsWith(const Model& m, const float right[3], const float up[3]) {
  return LoopSettings::forMesh(m.boundsExtent, m.boundsCorner, right, up);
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

bool writeStoreOutputs(Model& m, const ContourOutputChoice& choice) {
  ContourOutputs out;
  if (!out.begin(choice, m.boundsExtent, m.boundsCorner)) return false;
  const std::size_t n = m.contourVerts.size();
  if (out.needsSpans())
    for (std::size_t k = 0; k < n; ++k) out.measureSpan(&m.contourFrames[9 * k], m.contourVerts[k]);
  for (std::size_t k = 0; k < n; ++k) {
    if (!out.contour(k, &m.contourFrames[9 * k], m.contourVerts[k], m.contourEdges[k]))
      return false;
    if (m.storeProgress) m.storeProgress(static_cast<int>(k + 1), static_cast<int>(n));
  }
  return out.finish();
}

}  // namespace planecut
