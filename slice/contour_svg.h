#pragma once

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

}  // namespace planecut
