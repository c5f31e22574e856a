#pragma once

// Section properties of a contour: areas, centroid, second moments of area, principal axes,
// section moduli and wall thickness, exact for the polygons of its closed loops (Green's
// theorem), in mesh units and in double precision.
//
// A region is an outer closed loop (even depth) with the holes directly inside it; an island in
// a hole is a region of its own. Coordinates: u along the plane's right axis, v along its up
// axis (mesh point . axis, as the loop measurements use), and x, y, z of the mesh.
//
// Sign conventions:
//   Iuu = integral of (v - cv)^2 dA   (about the u axis through the centroid)
//   Ivv = integral of (u - cu)^2 dA   (about the v axis)
//   Iuv = integral of (u - cu)(v - cv) dA
//   The moment about an axis through the centroid at angle a from u is
//   Iuu cos^2 a - 2 Iuv sin a cos a + Ivv sin^2 a; Imax and Imin are its extremes and theta the
//   angle a, in degrees in (-90, 90], of the axis about which it is Imax (0 when all axes are
//   equal, as for a circle).
//   Zu = Iuu / (largest |v - cv| of the boundary), Zv = Ivv / (largest |u - cu|).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "slice/contour_loops.h"

namespace planecut {

struct SectionProperties {
  double area = 0;  // net: outer minus holes
  double outerArea = 0;
  double holeArea = 0;
  double outerPerimeter = 0;
  double holePerimeter = 0;
  double cu = 0, cv = 0;          // centroid in the plane
  double cx = 0, cy = 0, cz = 0;  // the same in mesh coordinates
  double Iuu = 0, Ivv = 0, Iuv = 0;
  double Imax = 0, Imin = 0, theta = 0, J = 0;
  double ru = 0, rv = 0;  // radii of gyration sqrt(Iuu / area), sqrt(Ivv / area)
  double Zu = 0, Zv = 0;
  double ratio = 0;  // Imax / Imin (0 when Imin is 0)
  // Distances from the outer loop's points to the nearest hole boundary and from the holes'
  // points to the outer boundary: the smallest, the mean weighted by the boundary length each
  // point stands for (half of its two segments), and the largest. 0 without holes.
  double thicknessMin = 0, thicknessMean = 0, thicknessMax = 0;
};

struct SectionResult {
  // Every loop closed, no point or edge left out, and an area above 0: the properties describe
  // the whole section. Otherwise they describe what the closed loops give (or are all 0).
  bool complete = false;
  SectionProperties total;                // all regions together
  std::vector<SectionProperties> regions;  // in the order of their outer loops (largest first)
  int openLoops = 0;
};

// One polygon in the plane: points (u, v) in order, not repeating the first.
struct SectionLoop {
  std::vector<double> uv;  // 2 per point
};

// A region given directly as polygons (either orientation): the outer loop and its holes.
struct SectionRegionInput {
  SectionLoop outer;
  std::vector<SectionLoop> holes;
};

// Properties of regions given as polygons; planeOffset is the plane's distance along its normal
// (mesh point . normal) and right, up, normal the unit axes that place (u, v) in mesh
// coordinates. Non-finite input gives zeros and complete false.
SectionResult sectionOfPolygons(const std::vector<SectionRegionInput>& regions,
                                const double right[3] = nullptr, const double up[3] = nullptr,
                                const double normal[3] = nullptr, double planeOffset = 0);

// Properties of a contour's loops. points: the contour's points (display coordinates) that
// the loops index; settings: the same as the loops were found with.
class SectionCalculator {
 public:
  void compute(const float* points, const ContourLoops& loops, const LoopSettings& settings,
               SectionResult& out);

 private:
  std::vector<SectionRegionInput> regions_;
  std::vector<int> regionOf_;
};

// The names of the properties, in the order of the CSV columns after plane, region and
// complete, and their values; the JSON keys are the same names.
constexpr int kSectionValueCount = 24;
const char* const* sectionValueNames();
void sectionValues(const SectionProperties& p, double out[kSectionValueCount]);

}  // namespace planecut
