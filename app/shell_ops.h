#pragma once

#include <string>

#include "model/model.h"

namespace planecut {

// The view operations that change the window's graphics state; they are defined with the frame
// loop. The viewer fills these in before the event loop starts. Where there is no window (tests,
// batch runs) they stay null, and the operations that need them print one line and change nothing.
struct ViewHooks {
  void (*togglePolygonMode)() = nullptr;
  void (*toggleShadeModel)() = nullptr;
  void (*changeNearPlane)(float step) = nullptr;
  void (*readTransform)() = nullptr;
  void (*writeTransform)() = nullptr;
  // Asks the next frame to save itself to the file (empty: the first free "screenshotN.png").
  void (*requestScreenshot)(const std::string& path) = nullptr;
};

// The program-wide hooks.
ViewHooks& viewHooks();

// The one Model of the view state; null before start-up.
Model* shellModel();

// Runs a Model operation on the one Model, if there is one: keys and commands that only call a
// Model operation refer to it through this.
template <void (Model::*Op)()>
void onModel() {
  if (Model* m = shellModel()) (m->*Op)();
}

// What one key of the command table does, shared by the key table and the console commands so
// both reach exactly the same operation. Each does nothing when there is no Model.
namespace shell {

void quit();       // delete the Model and end the process with status 0
void holdSpace();  // left drags turn the plane until space is released
void nearPlaneCloser();
void nearPlaneFarther();
void readTransform();
void writeTransform();
void moveAway();    // the model moves away from the viewer by 10 pan units
void moveCloser();  // ... and towards the viewer
void toggleWireframe();
void toggleShading();  // shade model of the window and vertex/face normals of the Model together
void removeContour();  // prints "to remove" without a line end first
void turnLeft();
void turnRight();
void tiltUp();
void tiltDown();
void shiftUp();
void shiftDown();
// The Model when it is a volume mesh; otherwise prints "<what>: the mesh is not a volume mesh."
// and returns null. The subdivision operations rebuild the display mesh from the control mesh,
// which a surface mesh does not have: running them there would wipe the picture.
Model* volumeModel(const char* what);
// Subdivision level of a volume mesh, reported as "Subdivision level: %d"; a surface mesh has no
// level and is left alone.
void raiseLevel();
void lowerLevel();
// Prints the plane frame and the size of the current contour.
void printFrame();
// Saves the window, as the next frame finishes drawing, to `path` or the first free
// "screenshotN.png"; the frame prints where it went.
void screenshot(const std::string& path = "");

}  // namespace shell
}  // namespace planecut
