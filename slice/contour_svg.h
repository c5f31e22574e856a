#pragma once

#include <cstddef>
#include <string>

#include "slice/contour_loops.h"

namespace planecut {

// One contour as an SVG picture in its plane's (right, up) axes, scaled to fit a 512-pixel
// square with up pointing up. Closed loops form one path filled with the even-odd rule, so holes
// show as holes and islands as filled again; open loops are drawn in another colour with their
// ends marked, and junctions are ringed. A contour without loops says "empty contour".
// points: the contour's points (display coordinates) that the loops index. Written through a
// temporary file; prints "Unable to open file NAME to write!" or "Unable to write file NAME!".
bool writeLoopsSvg(const std::string& path, const float* points, const ContourLoops& loops,
                   const LoopSettings& settings);

// The same picture at a scale shared by several contours, so that their sizes compare: `span`
// mesh units fill the 480-pixel drawing area (0: 480 mesh units do), the contour is centred in
// it, and a band of 32 pixels below (the picture is 512 x 544) holds a scale bar: a length of 1,
// 2 or 5 times a power of ten, a quarter of the span at most, labelled with that length in mesh
// units.
bool writeLoopsSvgAtScale(const std::string& path, const float* points, const ContourLoops& loops,
                          const LoopSettings& settings, double span);

// The larger of a contour's width and height in its plane's (right, up) axes, in mesh units,
// over its finite points: the `span` that fits it. 0 for no points.
double contourSpan(const float* points, std::size_t count, const LoopSettings& settings);

// The longest of 1, 2, 5, 10, 20, ... (and 0.5, 0.2, 0.1, ...) that is at most `limit` (> 0).
double roundScaleLength(double limit);

}  // namespace planecut
