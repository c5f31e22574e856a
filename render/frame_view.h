#pragma once

// What the renderer needs of the view, filled in by the shell for every frame. The viewing chain
// is perspective(20 degrees vertical, width / height, nearPlane, farPlane) * camera(eye (0, 0, 10)
// looking at the origin, y up) * translation * rotMatrix.
namespace planecut {

struct FrameView {
  const float* rotMatrix = nullptr;  // 16 floats, column-major
  float translate[3] = {0, 0, 0};    // view translation in display units
  float nearPlane = 1.0f;
  float farPlane = 10000.0f;
  int width = 800, height = 600;  // window pixels
  bool wireframe = false;         // polygons drawn as lines
  bool smoothShade = false;       // smooth shade model
  bool interacting = false;       // the view is being dragged: a large mesh may be drawn reduced
};

}  // namespace planecut
