#pragma once

namespace planecut {

class Model;

// Draws every stored contour to "1.svg", "2.svg", ... in the working directory: each point
// projected on the second and third stored axes of its plane (right and up for plane-file
// contours, up and right for write-current ones), scaled to fit, with the vertical axis pointing
// up. False after "Unable to open file %s to write!" or "Unable to write file %s!".
bool writeAllContourSvg(const Model& m);

}  // namespace planecut
