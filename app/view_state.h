#pragma once

#include <cstdint>

namespace planecut {

class Model;

// The saved view's file in the working directory.
constexpr const char* kTransformFile = "transform.txt";

// The viewer's program-wide record: model placement in front of the fixed camera, projection
// distances, window size, mouse and key states, frame-rate timers, and the one Model.
//
// Viewing chain from model to window (loadProjection, loadCamera, placeModel):
// perspective(kFieldOfViewY vertical, winWidth / winHeight, nearPlane, farPlane) * camera(eye
// (0, 0, kEyeZ) looking at the origin, y up) * translation (transX, -transY, transZ) * panScale
// * rotMatrix.
struct ViewState {
  Model* model = nullptr;                                                  // the one Model
  float rotMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};  // column-major
  std::int32_t transX = 0, transY = 0, transZ = 0;  // view translation in pan units
  float panScale = 0.01f;                           // display units per pan unit
  float rotScale = 0.2f;      // degrees of view turn per pixel of drag; x 0.1 = plane turn step
  float nearPlane = 1.0f;     // near clipping distance
  float farPlane = 10000.0f;  // far clipping distance
  std::int32_t winWidth = 800, winHeight = 600;  // pixels, from the last reshape
  std::uint8_t wireframe = 0;                    // polygons drawn as lines
  std::uint8_t smoothShade = 0;                  // state of the shade-model toggle
  std::int32_t spinAxis = -1;                    // 1 z, 2 y, 3 x; <= 0 none
  float spinRate = 0.01f;                        // spin factor: degrees = spinRate * rotScale * ms
  float spinLastTime = -1.0f;                    // ms; negative: none
  float spinFrameTime = -1.0f;                   // smoothed ms between spin steps; negative: none
  std::int32_t mouseButton = -1;
  std::int32_t pressX = 0, pressY = 0, lastX = 0, lastY = 0;
  std::int32_t pressTransX = 0, pressTransY = 0, pressTransZ = 0;
  std::int32_t dragDX = 0, dragDY = 0;
  std::uint8_t spaceHeld = 0;
  std::int32_t vertexEditMode = 0;
  std::int32_t meshEditMode = 0;

  // Shell timers (ids in the program-wide TimerBank) and the measured frame rate.
  std::int32_t fpsTimer = 0;    // the frame-rate window
  std::int32_t idleTimer = 0;   // lapped by every idle call
  std::int32_t frameTimer = 0;  // lapped once per frame
  std::int32_t frameCount = 0;  // frames since the last frame-rate update
  float fps = 0.0f;             // frames per second of the last window

  // The near distance after one step: the step is refused (the distance stays) when it would
  // bring the distance below kMinNearPlane, where the projection degenerates.
  // A step that is not finite or would carry the distance beyond kMaxNearPlane (a typed "near
  // 1e30") is refused with "Near plane %g refused: it must stay between %g and %g.".
  static float steppedNearPlane(float current, float delta);
  static constexpr float kMinNearPlane = 0.05f;
  static constexpr float kMaxNearPlane = 1000.0f;

  // The values of the transform file that give a usable view; others are refused field by field.
  static constexpr double kMaxTranslation = 100000;  // pan units, either sign
  static constexpr double kMinPanScale = 1e-6;       // size of panScale, either sign
  static constexpr double kMaxPanScale = 100;
  static constexpr double kMaxMatrixEntry = 100;  // rotMatrix entries, either sign

  // ---- transform file (view_state.cpp, no window needed) ----
  // Writes transX transY transZ panScale ("%d %d %d %f") and the 16 rotMatrix elements, one
  // "%f" line each, replacing the file whole or not at all. A file that cannot be written prints
  // "Can not write transform file. (REASON)" and returns false.
  bool writeTransform(const char* path = kTransformFile) const;
  // Reads what writeTransform writes; a field missing from the file keeps its value. A file that
  // is missing prints "Can not read transform file.", changes nothing and returns false; one that
  // is there but cannot be read (or is no regular file) adds the reason. A value that is not a
  // number ends the reading with a message (it and the fields after it keep their values); a
  // number that is not finite or lies outside the limits above is refused with a message naming
  // its field, which keeps its value, and the reading goes on. When not every value was taken,
  // a last line says how many were ("Transform file: 18 of 20 values taken; ...") and the result
  // is false: the view is only partly the saved one.
  bool readTransform(const char* path = kTransformFile);

  // ---- camera: the one place of the viewing chain, for drawing and picking alike ----
  static constexpr double kFieldOfViewY = 20.0;  // degrees, vertical
  static constexpr double kEyeZ = 10.0;          // eye at (0, 0, kEyeZ) looking at the origin

  // A square region around a window point, for a selection pass (y counted from the top).
  struct PickRegion {
    int x, y;
    double size;
  };

  // ---- graphics (app/view_gl.cpp, viewer only) ----
  // Stores the size, sets the viewport and the perspective projection.
  void reshape(int width, int height);
  // Projection stack: identity, the pick region if one is given, then the kFieldOfViewY
  // perspective with the window system's aspect, nearPlane and the given far distance; leaves
  // the modelview stack current.
  void loadProjection(float farDistance, const PickRegion* pick = nullptr) const;
  // Multiplies the camera onto the modelview stack.
  void loadCamera() const;
  // Multiplies the model placement onto the modelview stack: translation (transX, -transY,
  // transZ) * panScale, then rotMatrix.
  void placeModel() const;
  // nearPlane += delta (see steppedNearPlane), prints "near plane: %f", redoes the projection.
  void changeNearPlane(float delta);
  // Flips wireframe and sets the polygon mode of both faces to lines or filled.
  void togglePolygonMode();
  // Flips smoothShade and sets the shade model to smooth or flat.
  void toggleShadeModel();
  // Places and draws the model (camera already on the modelview stack), then the spin step.
  // frameLapMs is the frame timer's lap; unused.
  void updateView(float frameLapMs);
};

// The program-wide view record.
ViewState& viewState();

// Puts the view back as it starts: rotation, translation, pan scale, clipping distances, no spin.
// Window size, mouse and key states and the timers stay. The caller redoes the projection.
void resetView(ViewState& view);

// Creates the frame-rate, idle and frame timers, in this order (ids 1, 2, 3 in a fresh bank).
void createShellTimers(ViewState& view);

}  // namespace planecut
