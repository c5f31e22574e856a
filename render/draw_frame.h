#pragma once

// The passes of one frame of the model, in the fixed order: switch state, shaded mesh, overlays,
// outline. The full frame is what every frame drew before the mesh layer was kept; the renderer
// splits it into the mesh layer (everything but the plane block) and the plane block on top.
namespace planecut {

class Model;
class MeshBuffers;
struct FrameView;

// Draws the stored contours of the plane block in place of the immediate-mode loop, with the
// state the block has set for them (unlit, their colour, width 5), leaving that state as the loop
// would. False: the loop draws them.
class StoredContourDraw {
 public:
  virtual bool drawStored(const Model& m) = 0;
  // The stored contours are in the target already, drawn over the mesh, with the stencil 1 where
  // they lie in front of it: the parts of the plane block drawn before them must then win depth
  // ties against them, as when they are drawn first.
  virtual bool storedInTarget() const { return false; }

 protected:
  ~StoredContourDraw() = default;
};

// Every pass in immediate mode, the plane block among the overlays where it always was.
void drawFrameImmediate(Model& m, const FrameView& v);

// The first part of a frame: the switch state and the shaded mesh, through the buffers when they
// can draw it (nullptr: immediate mode).
void drawShadedPass(Model& m, MeshBuffers* buffers);
// The rest: the overlay blocks (the plane block among them when withPlane is set; otherwise only
// the line width it would leave) and the outline pass.
void drawAfterShaded(Model& m, const FrameView& v, bool withPlane, MeshBuffers* buffers,
                     StoredContourDraw* stored = nullptr);
// The outline pass alone, the last of drawAfterShaded.
void drawOutlinePass(Model& m, const FrameView& v, MeshBuffers* buffers);

float currentLineWidth();
void setLineWidth(float width);

// The overlay blocks in their fixed order, with or without the plane block (draw_overlays.cpp).
void drawOverlayBlocks(const Model& m, bool withPlane, StoredContourDraw* stored = nullptr);

// The thinned point cloud a large mesh is shown as at the start (black, unlit when called from the
// overlays); it leaves point size 2 and black current.
void drawPointCloud(const Model& m);

// The plane grid with the current, selected and stored contours, unlit, when showPlane is set.
void drawPlaneLayer(const Model& m, StoredContourDraw* stored = nullptr);

}  // namespace planecut
