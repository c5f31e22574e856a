#include "slice/contour_svg.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "slice/loop_writers.h"

namespace planecut {

namespace {

const char* const kClosedStroke = "#d00000";
const char* const kClosedFill = "#f6c4c4";
const char* const kOpenStroke = "#c000c0";  // magenta, as in the viewer
const char* const kJunctionStroke = "#000000";

}  // namespace

bool writeLoopsSvg(const std::string& path, const float* points, const ContourLoops& loops,
                   const LoopSettings& settings) {
  double r[3], u[3], n[3];
  settings.axes(r, u, n);
  auto uvOf = [&](std::int32_t point, double& x, double& y) {
    double m[3];
    settings.toMesh(points + 3 * static_cast<std::size_t>(point), m);
    x = m[0] * r[0] + m[1] * r[1] + m[2] * r[2];
    y = m[0] * u[0] + m[1] * u[1] + m[2] * u[2];
  };
  const std::size_t n2 = loops.points.size();
  std::vector<double> xy(2 * n2);
  double lo[2] = {0, 0}, hi[2] = {0, 0};
  for (std::size_t i = 0; i < n2; ++i) {
    uvOf(loops.points[i], xy[2 * i], xy[2 * i + 1]);
    for (int k = 0; k < 2; ++k) {
      if (i == 0 || xy[2 * i + k] < lo[k]) lo[k] = xy[2 * i + k];
      if (i == 0 || xy[2 * i + k] > hi[k]) hi[k] = xy[2 * i + k];
    }
  }
  const double size = 512, margin = 16;
  const double span = std::max(hi[0] - lo[0], hi[1] - lo[1]);
  const double scale = span > 0 ? (size - 2 * margin) / span : 1.0;
  auto px = [&](double x) { return margin + (x - lo[0]) * scale; };
  auto py = [&](double y) { return size - margin - (y - lo[1]) * scale; };

  ReplacingFile file;
  if (!file.open(path)) return false;
  std::FILE* f = file.get();
  std::fprintf(f,
               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%g\" height=\"%g\" "
               "viewBox=\"0 0 %g %g\">\n<rect width=\"100%%\" height=\"100%%\" fill=\"white\"/>\n",
               size, size, size, size);
  if (loops.loops.empty()) {
    std::fprintf(f, "<text x=\"%g\" y=\"%g\" font-size=\"14\">empty contour</text>\n", margin,
                 size / 2);
  }
  auto polyline = [&](const ContourLoop& L) {
    for (std::size_t i = 0; i < L.count; ++i) {
      const std::size_t k = L.first + i;
      std::fprintf(f, "%c%.3f %.3f", i == 0 ? 'M' : 'L', px(xy[2 * k]), py(xy[2 * k + 1]));
    }
    if (L.closed) std::fputc('Z', f);
  };
  if (loops.closedLoops() > 0) {
    std::fprintf(f,
                 "<path fill=\"%s\" fill-rule=\"evenodd\" stroke=\"%s\" stroke-width=\"1\" "
                 "d=\"",
                 kClosedFill, kClosedStroke);
    for (const ContourLoop& L : loops.loops)
      if (L.closed) polyline(L);
    std::fputs("\"/>\n", f);
  }
  if (loops.openLoops > 0) {
    std::fprintf(f, "<path fill=\"none\" stroke=\"%s\" stroke-width=\"1.5\" d=\"", kOpenStroke);
    for (const ContourLoop& L : loops.loops)
      if (!L.closed) polyline(L);
    std::fputs("\"/>\n", f);
    for (const ContourLoop& L : loops.loops) {
      if (L.closed) continue;
      for (std::size_t k : {L.first, L.first + L.count - 1})
        std::fprintf(f, "<circle cx=\"%.3f\" cy=\"%.3f\" r=\"3\" fill=\"%s\"/>\n", px(xy[2 * k]),
                     py(xy[2 * k + 1]), kOpenStroke);
    }
  }
  for (const LoopJunction& j : loops.junctions) {
    double x = 0, y = 0;
    uvOf(j.point, x, y);
    std::fprintf(f,
                 "<circle cx=\"%.3f\" cy=\"%.3f\" r=\"4\" fill=\"none\" stroke=\"%s\" "
                 "stroke-width=\"1\"/>\n",
                 px(x), py(y), kJunctionStroke);
  }
  std::fputs("</svg>\n", f);
  return file.commit();
}

}  // namespace planecut
