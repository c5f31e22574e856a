#pragma once

#include <memory>

namespace planecut {

class Model;

// The mesh passes from vertex buffers. Each display-mesh array is uploaded once and again only
// when the Model's drawGeneration, an array's address or its size changes; the common passes
// (the smooth-shaded surface in one colour, the flat one of triangles as stored, lit by the
// MeshShader where it can, and the outline) are indexed draws over the vertex arrays, every
// other surface choice is recorded once from the immediate-mode stream into buffers, so each
// draws exactly what immediate mode would. Needs a current context.
class MeshBuffers {
 public:
  MeshBuffers();
  ~MeshBuffers();
  MeshBuffers(const MeshBuffers&) = delete;
  MeshBuffers& operator=(const MeshBuffers&) = delete;

  // Draws pass 0 (shaded) or 1 (outline) as Model::drawMesh would, and leaves the same current
  // colour and normal. False when it cannot: the graphics library has no buffers (said once on
  // stdout) or this mesh does not fit in them (said once per mesh); the caller then draws the
  // pass in immediate mode.
  bool draw(const Model& m, int pass);

  // While set, the indexed surfaces and the outline of a mesh of kReducedFrom triangles or more
  // are drawn from a reduced set of about kReducedTo triangles (built once per mesh), each
  // triangle turned to agree with its corners' normals. The set is built on a thread of its own
  // (startReduced); until it is there, the surface passes draw the thinned point cloud the viewer
  // starts with instead, and the outline nothing, so no frame waits for it.
  void setReduced(bool reduced);
  // Starts building the reduced set of the model's mesh when it is reducible and has none yet
  // (nor one being built); cheap to call every frame. The mesh's arrays may change or go meanwhile
  // (the model hands them to the build); a set made from other arrays is never drawn.
  void startReduced(Model& m);
  // Whether a reduced draw of this mesh would now show the stand-in (uploads the set once built).
  bool reducedPending(const Model& m);
  // Whether a draw since the last call showed the stand-in.
  bool takeStandInDrawn();
  // Whether the model's mesh is drawn reduced under setReduced(true).
  static bool reducible(const Model& m);
  static constexpr int kReducedFrom = 1000000;
  static constexpr int kReducedTo = 100000;

  // The indexed passes (the one-colour smooth surface and the outline) can be drawn in parts:
  // their primitives are the triangles and then the shown quads, and draws of consecutive parts
  // in order leave the same pixels as one draw of the whole. The number of primitives of the pass
  // (uploading what it needs), or -1 when this pass is drawn some other way.
  long partPrimitives(const Model& m, int pass);
  // Limits the next draws of the full (not reduced) indexed passes to primitives [first, end);
  // end < 0 draws them whole again.
  void setPart(long first, long end);

  // Releases every buffer (e.g. before the context goes).
  void release();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace planecut
