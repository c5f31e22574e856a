#pragma once

#include <memory>

namespace planecut {

class Model;
struct FrameView;

// Draws the model's part of each frame. The mesh layer (every pass but the plane block: the
// shaded mesh, the overlays, the outline) is kept with its depth in an offscreen framebuffer and
// drawn again only when something it shows changes (the view, a display switch, the mesh data,
// the window size); the plane grid and contours are drawn over a copy of it with the kept depth,
// so the mesh hides them where it is in front. The plain path draws every pass in immediate mode
// every frame, as the reference for the kept picture.
class Renderer {
 public:
  Renderer();
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Chooses the path; called once the window's context is current. Without framebuffer objects
  // it says so on stdout and draws plain. Without buffers the kept layer's mesh is drawn in
  // immediate mode.
  void init(bool plain, bool buffers = true);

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
  // Whether the last drawModel drew the mesh layer (always, on the plain path).
  bool meshRedrawn() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace planecut
