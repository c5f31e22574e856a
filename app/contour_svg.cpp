/*
 * Writes one numbered SVG picture per stored contour, stopping at the first that fails; those
 * already written stay. Each picture is fitted to its own contour, so sizes cannot be compared
 * between pictures.
 */
#include "app/contour_svg.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "model/model.h"

namespace planecut {

namespace {

// One stored contour as an SVG picture: each point projected on the second and third stored
// axes of its plane (right and up for plane-file contours, up and right for write-current ones),
// scaled to fit, with the vertical axis pointing up.
bool writeSvg(const Model& m, std::size_t k, const std::string& name) {
  const std::vector<float>& pts = m.contourVerts[k];
  const std::vector<std::int32_t>& edges = m.contourEdges[k];
  // Each contour has nine floats in contourFrames; the second and third triples are the picture's
  // horizontal and vertical axes.
  const float* a = &m.contourFrames[9 * k + 3];
  const float* b = &m.contourFrames[9 * k + 6];
  const std::size_t n = pts.size() / 3;
  std::vector<double> u(n), v(n);
  double lo[2] = {0, 0}, hi[2] = {0, 0};
  for (std::size_t i = 0; i < n; ++i) {
    const float* p = &pts[3 * i];
    u[i] = double(p[0]) * a[0] + double(p[1]) * a[1] + double(p[2]) * a[2];
    v[i] = double(p[0]) * b[0] + double(p[1]) * b[1] + double(p[2]) * b[2];
    // The first point sets all four bounds, since the starting zeros need not lie within the
    // contour.
    if (i == 0 || u[i] < lo[0]) lo[0] = u[i];
    if (i == 0 || u[i] > hi[0]) hi[0] = u[i];
    if (i == 0 || v[i] < lo[1]) lo[1] = v[i];
    if (i == 0 || v[i] > hi[1]) hi[1] = v[i];
  }
  const double size = 512, margin = 16;
  double span = std::max(hi[0] - lo[0], hi[1] - lo[1]);
  // The larger extent fills the 480 units between the margins: a span of 48 gives a scale of 10. A
  // contour without extent keeps scale 1, which avoids dividing by zero.
  double scale = span > 0 ? (size - 2 * margin) / span : 1.0;

  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(name.c_str(), "w"), &std::fclose);
  if (!f) {
    std::printf("Unable to open file %s to write!\n", name.c_str());
    return false;
  }
  std::fprintf(f.get(),
               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%g\" height=\"%g\" "
               "viewBox=\"0 0 %g %g\">\n<rect width=\"100%%\" height=\"100%%\" fill=\"white\"/>\n",
               size, size, size, size);
  if (edges.empty()) {
    std::fprintf(f.get(), "<text x=\"%g\" y=\"%g\" font-size=\"14\">empty contour</text>\n", margin,
                 size / 2);
  } else {
    std::fputs("<path fill=\"none\" stroke=\"red\" stroke-width=\"1\" d=\"", f.get());
    for (std::size_t j = 0; j + 1 < edges.size(); j += 2) {
      auto p = static_cast<std::size_t>(edges[j]), q = static_cast<std::size_t>(edges[j + 1]);
      // A negative index turns into a huge unsigned value in the cast, so this one test skips it
      // as well.
      if (p >= n || q >= n) continue;
      // SVG's y runs downwards, so v is subtracted: the lowest point lands at 496 and, with span
      // 48 and scale 10, one 48 higher at 16.
      std::fprintf(f.get(), "M%.3f %.3fL%.3f %.3f", margin + (u[p] - lo[0]) * scale,
                   size - margin - (v[p] - lo[1]) * scale, margin + (u[q] - lo[0]) * scale,
                   size - margin - (v[q] - lo[1]) * scale);
    }
    std::fputs("\"/>\n", f.get());
  }
  std::fputs("</svg>\n", f.get());
  bool ok = !std::ferror(f.get());
  // Buffered text may fail to reach the disk only at the close, so its result counts too. The
  // release keeps the pointer from closing the file twice.
  ok = (std::fclose(f.release()) == 0) && ok;
  if (!ok) std::printf("Unable to write file %s!\n", name.c_str());
  return ok;
}

}  // namespace

bool writeAllContourSvg(const Model& m) {
  for (std::size_t k = 0; k < m.contourVerts.size(); ++k)
    if (!writeSvg(m, k, std::to_string(k + 1) + ".svg")) return false;
  return true;
}

}  // namespace planecut
