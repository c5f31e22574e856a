#include "slice/contour_outputs.h"

#include <algorithm>
#include <iostream>

#include "model/model.h"
#include "slice/contour_svg.h"

namespace planecut {

bool ContourOutputs::begin(const ContourOutputChoice& choice) {
  choice_ = choice;
  started_ = false;
  svgSpan_ = 0;
  if (!choice_.measureFile.empty() && !measure_.open(choice_.measureFile)) return false;
  if (!choice_.loopsFile.empty() && !loopsFile_.open(choice_.loopsFile)) return false;
  return true;
}

bool ContourOutputs::contour(Model& m, std::size_t k, const float* axes,
                             const std::vector<float>& pts,
                             const std::vector<std::int32_t>& edges) {
  const int number = static_cast<int>(k + 1);
  if (choice_.contourFiles) {
    if (!started_) std::cout << "Start writing all ...." << std::endl;
    started_ = true;
    if (!m.writeNumberedContour(number, axes, pts, edges)) return false;
  }
  if (!choice_.svg && choice_.measureFile.empty() && choice_.loopsFile.empty()) return true;
  const LoopSettings settings =
      LoopSettings::forMesh(m.boundsExtent, m.boundsCorner, axes + 3, axes + 6);
  finder_.find(pts.data(), pts.size() / 3, edges.data(), edges.size() / 2, settings, loops_);
  if (loops_.nanPoints > 0)
    std::cout << "contour " << number << ": " << loops_.nanPoints
              << (loops_.nanPoints == 1 ? " point is not a number" : " points are not numbers")
              << ", left out of its loops" << std::endl;
  if (choice_.svg &&
      !(choice_.svgSameScale
            ? writeLoopsSvgAtScale(std::to_string(number) + ".svg", pts.data(), loops_, settings,
                                   svgSpan_)
            : writeLoopsSvg(std::to_string(number) + ".svg", pts.data(), loops_, settings)))
    return false;
  if (!choice_.measureFile.empty() && !measure_.addPlane(number, loops_)) {
    std::cerr << "Unable to write file " << choice_.measureFile << "!" << std::endl;
    return false;
  }
  if (!choice_.loopsFile.empty() && !loopsFile_.addPlane(number, pts.data(), loops_, settings)) {
    std::cerr << "Unable to write file " << choice_.loopsFile << "!" << std::endl;
    return false;
  }
  return true;
}

void ContourOutputs::measureSpan(const Model& m, const float* axes, const std::vector<float>& pts) {
  const LoopSettings settings =
      LoopSettings::forMesh(m.boundsExtent, m.boundsCorner, axes + 3, axes + 6);
  svgSpan_ = std::max(svgSpan_, contourSpan(pts.data(), pts.size() / 3, settings));
}

bool ContourOutputs::finish() {
  bool ok = true;
  if (choice_.contourFiles) {
    if (!started_) std::cout << "Start writing all ...." << std::endl;
    std::cout << "done!" << std::endl;
  }
  if (!choice_.measureFile.empty()) ok = measure_.finish() && ok;
  if (!choice_.loopsFile.empty()) ok = loopsFile_.finish() && ok;
  return ok;
}

bool ContourOutputs::writeStore(Model& m, const ContourOutputChoice& choice) {
  ContourOutputs out;
  if (!out.begin(choice)) return false;
  const std::size_t n = m.contourVerts.size();
  if (out.needsSpans())
    for (std::size_t k = 0; k < n; ++k)
      out.measureSpan(m, &m.contourFrames[9 * k], m.contourVerts[k]);
  for (std::size_t k = 0; k < n; ++k) {
    if (!out.contour(m, k, &m.contourFrames[9 * k], m.contourVerts[k], m.contourEdges[k]))
      return false;
    if (m.storeProgress) m.storeProgress(static_cast<int>(k + 1), static_cast<int>(n));
  }
  return out.finish();
}

}  // namespace planecut
