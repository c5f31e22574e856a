/*
 * Draws one contour's loops as an SVG picture in the plane's own axes, right to the right and up
 * upwards. Both writers project the loop points to plane coordinates in mesh units, take their
 * box, choose a Layout from it and pass everything to one shared drawing routine. One writer fits
 * the contour to the picture. The other takes its scale from a span given by the caller, so
 * pictures written with the same span can be compared and carry a scale bar. That span should be
 * at least what contourSpan gives for each contour, or the drawing runs past the margins.
 */
#include "slice/contour_svg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "slice/loop_writers.h"

namespace planecut {

namespace {

const char* const kClosedStroke = "#d00000";
const char* const kClosedFill = "#f6c4c4";
const char* const kOpenStroke = "#c000c0";  // magenta, as in the viewer
const char* const kJunctionStroke = "#000000";

// Pixels: the drawing area is 512 - 2 * 16 = 480 wide and high. The band is added to the height
// only for pictures with a scale bar.
const double kSize = 512, kMargin = 16, kBand = 32;

// A point's coordinates along the plane's unit right and up axes, in mesh units.
struct PlaneAxes {
  // Keeps a reference to the settings, which must outlive this object; the normal is not needed
  // and is dropped.
  explicit PlaneAxes(const LoopSettings& s) : settings(s) {
    double n[3];
    s.axes(r, u, n);
  }
  void uv(const float* p, double& x, double& y) const {
    double m[3];
    settings.toMesh(p, m);
    x = m[0] * r[0] + m[1] * r[1] + m[2] * r[2];
    y = m[0] * u[0] + m[1] * u[1] + m[2] * u[2];
  }
  const LoopSettings& settings;
  double r[3], u[3];
};

// The loops' points in (right, up) and their box.
struct Projected {
  std::vector<double> xy;
  double lo[2] = {0, 0}, hi[2] = {0, 0};
};

// Entry i of xy belongs to entry i of loops.points, so a loop's first and count index both. The
// box starts at the first point rather than at 0, which may lie far outside the contour.
Projected project(const PlaneAxes& axes, const float* points, const ContourLoops& loops) {
  Projected p;
  const std::size_t n = loops.points.size();
  p.xy.resize(2 * n);
  for (std::size_t i = 0; i < n; ++i) {
    axes.uv(points + 3 * static_cast<std::size_t>(loops.points[i]), p.xy[2 * i], p.xy[2 * i + 1]);
    for (int k = 0; k < 2; ++k) {
      if (i == 0 || p.xy[2 * i + k] < p.lo[k]) p.lo[k] = p.xy[2 * i + k];
      if (i == 0 || p.xy[2 * i + k] > p.hi[k]) p.hi[k] = p.xy[2 * i + k];
    }
  }
  return p;
}

// Where (right, up) lands in the picture: pixel = (x0 + (x - lo0) * scale, y0 - (y - lo1) * scale).
struct Layout {
  double height = kSize;
  double scale = 1;  // pixels per mesh unit
  double lo[2] = {0, 0};
  double x0 = kMargin, y0 = kSize - kMargin;
  double bar = 0;  // scale bar length in mesh units; 0: none
};

bool writePicture(const std::string& path, const PlaneAxes& axes, const float* points,
                  const ContourLoops& loops, const Projected& pr, const Layout& lay) {
  const std::vector<double>& xy = pr.xy;
  const double size = kSize, margin = kMargin;
  auto px = [&](double x) { return lay.x0 + (x - lay.lo[0]) * lay.scale; };
  auto py = [&](double y) { return lay.y0 - (y - lay.lo[1]) * lay.scale; };

  ReplacingFile file;
  if (!file.open(path)) return false;
  std::FILE* f = file.get();
  std::fprintf(f,
               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%g\" height=\"%g\" "
               "viewBox=\"0 0 %g %g\">\n<rect width=\"100%%\" height=\"100%%\" fill=\"white\"/>\n",
               size, lay.height, size, lay.height);
  if (loops.loops.empty()) {
    std::fprintf(f, "<text x=\"%g\" y=\"%g\" font-size=\"14\">empty contour</text>\n", margin,
                 size / 2);
  }
  // Each loop starts with its own M, so many loops can share one path. Z draws the closing edge.
  auto polyline = [&](const ContourLoop& L) {
    for (std::size_t i = 0; i < L.count; ++i) {
      const std::size_t k = L.first + i;
      std::fprintf(f, "%c%.3f %.3f", i == 0 ? 'M' : 'L', px(xy[2 * k]), py(xy[2 * k + 1]));
    }
    if (L.closed) std::fputc('Z', f);
  };
  // All closed loops go into a single path because the even-odd rule works within one path: a loop
  // inside another becomes a hole, and one inside that is filled again.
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
      // Marks both ends of an open loop; it must hold at least one point, or count - 1 wraps.
      for (std::size_t k : {L.first, L.first + L.count - 1})
        std::fprintf(f, "<circle cx=\"%.3f\" cy=\"%.3f\" r=\"3\" fill=\"%s\"/>\n", px(xy[2 * k]),
                     py(xy[2 * k + 1]), kOpenStroke);
    }
  }
  // A junction names a point of the contour, not a position in loops.points, so xy cannot be used
  // and the point is projected here.
  for (const LoopJunction& j : loops.junctions) {
    double x = 0, y = 0;
    axes.uv(points + 3 * static_cast<std::size_t>(j.point), x, y);
    std::fprintf(f,
                 "<circle cx=\"%.3f\" cy=\"%.3f\" r=\"4\" fill=\"none\" stroke=\"%s\" "
                 "stroke-width=\"1\"/>\n",
                 px(x), py(y), kJunctionStroke);
  }
  if (lay.bar > 0) {
    // Bottom left, in the band below the drawing area: the bar with end ticks, then its length.
    const double y = kSize + kBand / 2, len = lay.bar * lay.scale;
    std::fprintf(
        f,
        "<g id=\"scale-bar\"><path fill=\"none\" stroke=\"black\" stroke-width=\"1.5\" "
        "d=\"M%g %gv8h%.3fv-8\"/><text x=\"%.3f\" y=\"%g\" font-size=\"12\">%g</text></g>\n",
        margin, y - 4, len, margin + len + 6, y + 4, lay.bar);
  }
  std::fputs("</svg>\n", f);
  return file.commit();
}

}  // namespace

bool writeLoopsSvg(const std::string& path, const float* points, const ContourLoops& loops,
                   const LoopSettings& settings) {
  const PlaneAxes axes(settings);
  const Projected pr = project(axes, points, loops);
  const double span = std::max(pr.hi[0] - pr.lo[0], pr.hi[1] - pr.lo[1]);
  Layout lay;
  // The longer side fills the area: a span of 24 gives 480 / 24 = 20 pixels per unit. A contour
  // with no extent would divide by zero, hence 1.
  lay.scale = span > 0 ? (kSize - 2 * kMargin) / span : 1.0;
  lay.lo[0] = pr.lo[0];
  lay.lo[1] = pr.lo[1];
  return writePicture(path, axes, points, loops, pr, lay);
}

bool writeLoopsSvgAtScale(const std::string& path, const float* points, const ContourLoops& loops,
                          const LoopSettings& settings, double span) {
  const PlaneAxes axes(settings);
  const Projected pr = project(axes, points, loops);
  const double area = kSize - 2 * kMargin;
  Layout lay;
  lay.height = kSize + kBand;
  lay.scale = span > 0 && std::isfinite(span) ? area / span : 1.0;
  // The contour's box centred in the drawing area.
  lay.lo[0] = pr.lo[0];
  lay.lo[1] = pr.lo[1];
  // At 20 pixels per unit, a box 12 wide starts at 256 - 120 = 136. The half height is added below
  // because y grows downwards in SVG.
  lay.x0 = kSize / 2 - (pr.hi[0] - pr.lo[0]) / 2 * lay.scale;
  lay.y0 = kMargin + area / 2 + (pr.hi[1] - pr.lo[1]) / 2 * lay.scale;
  // At most a quarter of the area: with 24 units across, the limit is 6 and the bar 5 units, or
  // 100 pixels.
  lay.bar = roundScaleLength(area / lay.scale / 4);
  return writePicture(path, axes, points, loops, pr, lay);
}

// Longer side of the box around the finite points, whether or not a loop uses them; 0 when there
// are none.
double contourSpan(const float* points, std::size_t count, const LoopSettings& settings) {
  const PlaneAxes axes(settings);
  double lo[2] = {0, 0}, hi[2] = {0, 0};
  bool any = false;
  for (std::size_t i = 0; i < count; ++i) {
    double p[2];
    axes.uv(points + 3 * i, p[0], p[1]);
    if (!std::isfinite(p[0]) || !std::isfinite(p[1])) continue;
    for (int k = 0; k < 2; ++k) {
      if (!any || p[k] < lo[k]) lo[k] = p[k];
      if (!any || p[k] > hi[k]) hi[k] = p[k];
    }
    any = true;
  }
  return std::max(hi[0] - lo[0], hi[1] - lo[1]);
}

// Largest 1, 2 or 5 times a power of ten within the limit, which must be positive and finite: 37
// gives power 10, 50 is too long, so 20.
double roundScaleLength(double limit) {
  double power = std::pow(10.0, std::floor(std::log10(limit)));
  // log10 of an exact power of ten may round either way.
  if (power * 10 <= limit) power *= 10;
  if (power > limit) power /= 10;
  for (double m : {5.0, 2.0}) {
    if (m * power <= limit) return m * power;
  }
  return power;
}

}  // namespace planecut
