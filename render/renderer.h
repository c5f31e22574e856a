#pragma once

#include <memory>
#include <string>

namespace planecut {

class Model;
struct FrameView;

// Draws the model's part of each frame. The mesh layer (every pass but the plane block: the
// shaded mesh, the overlays, the outline) is kept with its depth in an offscreen framebuffer and
// drawn again only when something it shows changes (the view, a display switch, the mesh data,
// the window size); the plane grid and contours are drawn over a copy of it with the kept depth,
// so the mesh hides them where it is in front. The plain path draws every pass in immediate mode
// every frame, as the reference for the kept picture.
//
// A mesh layer that takes long to draw is drawn progressively: the reduced mesh shows at once,
// and the full layer is drawn in parts, one frame's share at a time, into a framebuffer of its
// own that replaces the shown layer when it is complete (a new picture of the mesh starts over).
// Many stored contours are kept the same way: a copy of the layer with them drawn over it, made
// in parts after each new layer, from which each picture of the plane takes the pixels where
// they lie in front of everything drawn before them.
class Renderer {
 public:
  Renderer();
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Chooses the path; called once the window's context is current. Without framebuffer objects
  // it says so on stdout and draws plain. Without buffers the kept layer's mesh is drawn in
  // immediate mode. A mesh layer expected to take more than progressiveFromMs milliseconds is
  // drawn progressively (negative: never).
  void init(bool plain, bool buffers = true, double progressiveFromMs = 50);

  // Draws the model into the window's back buffer, which the caller has cleared; the modelview
  // stack holds the camera, the view translation and the rotation, the projection stack the
  // normal perspective, and the polygon mode follows the view's wireframe switch.
  void drawModel(Model& m, const FrameView& v);

  // Copies the last picture drawModel made into the window's back buffer again, without looking
  // at the model (it may be in the middle of a change): for frames drawn while long work holds
  // the window's thread. False when there is none of this size (the plain path keeps none).
  bool drawKept(int width, int height);

  // A part of the window (lower left corner, width, height) that is all the next drawModel may
  // copy when the model's picture is the one it copied last time: it then copies only that
  // part, with the scissor test, and keptPartOnly() says so. A width of 0 copies all.
  void setPartRegion(int x, int y, int width, int height);
  bool keptPartOnly() const;
  // Whether the last drawModel showed the picture it showed before, without drawing anything of
  // the model again (never on the plain path).
  bool pictureKept() const;

  bool plain() const;
  // Whether the last drawModel drew the mesh layer or a part of it (always, on the plain path).
  bool meshRedrawn() const;
  // What the last drawModel's picture shows, one word: "full", "reduced" (the view is being
  // dragged), "points" (the same while the reduced set is still being built: the point cloud
  // stands in for it), "partial:mesh:N%" (the reduced mesh while the full one is N% drawn;
  // "partial:mesh:N%:points" with the point cloud standing in) or "partial:stored:N%" (N% of the
  // stored contours are drawn).
  std::string pictureState() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace planecut
