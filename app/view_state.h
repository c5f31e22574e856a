#pragma once

#include <cstdint>

namespace planecut {

class Model;

// The viewer's program-wide record: model placement in front of the fixed camera, projection
// distances, window size, mouse and key states, and the one Model.
struct ViewState {
  Model* model = nullptr;  // the one Model
  float rotMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};  // column-major
  std::int32_t transX = 0, transY = 0, transZ = 0;  // view translation in pan units
  float panScale = 0.01f;                           // display units per pan unit
  float rotScale = 0.2f;     // degrees of view turn per pixel of drag; x 0.1 = plane turn step
  float nearPlane = 1.0f;    // near clipping distance
  float farPlane = 10000.0f;  // far clipping distance
  std::int32_t winWidth = 800, winHeight = 600;
  std::uint8_t wireframe = 0;    // polygons drawn as lines
  std::uint8_t smoothShade = 0;  // state of the shade-model toggle
  std::int32_t spinAxis = -1;    // 1 z, 2 y, 3 x; <= 0 none
  float spinRate = 0.01f;
  float spinLastTime = -1.0f;   // ms; negative: none
  float spinFrameTime = -1.0f;  // ms; negative: none
  std::int32_t mouseButton = -1;
  std::int32_t pressX = 0, pressY = 0, lastX = 0, lastY = 0;
  std::int32_t pressTransX = 0, pressTransY = 0, pressTransZ = 0;
  std::int32_t dragDX = 0, dragDY = 0;
  std::uint8_t spaceHeld = 0;
  std::int32_t vertexEditMode = 0;
  std::int32_t meshEditMode = 0;
};

// The program-wide view record.
ViewState& viewState();

}  // namespace planecut
