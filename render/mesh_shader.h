#pragma once

#include <memory>

namespace planecut {

// Lighting of the mesh surface in one colour by GLSL programs that compute what the
// fixed-function pipeline computes from the same state (light 0, the light model, the front and
// back materials and the colour-material tracking are read from the library at each draw, not
// copied), so the picture stays the reference picture within a few colour levels:
//  - smooth: per-vertex lighting of both sides from the vertex normals, as immediate mode lights
//    them, interpolated over the triangle; each fragment takes the side it shows (per vertex,
//    not per fragment: that is the reference picture on coarse meshes too, and lighting per
//    fragment measured no faster on the software renderer);
//  - flat: the face normal of each fragment from the screen-space derivatives of its eye
//    position, lit per fragment, so a flat surface needs only the positions (no normal per
//    corner).
// Positions go through ftransform(), which gives the fixed-function transform's exact depths
// and edges. Needs a current context.
class MeshShader {
 public:
  enum class Kind { Smooth, Flat };

  MeshShader();
  ~MeshShader();
  MeshShader(const MeshShader&) = delete;
  MeshShader& operator=(const MeshShader&) = delete;

  // Binds the program for `kind` with the library's current lighting state, when the programs
  // exist and the state is one they reproduce (lighting on with light 0 alone, directional,
  // infinite viewer, polygons filled, the colour tracking ambient and diffuse, ...); otherwise
  // binds nothing and returns false, and the caller draws with the fixed-function pipeline.
  // `facingByNormal` (smooth only) lights each fragment from the side its normal shows to the
  // viewer instead of the side the triangle turns to it, for a reduced surface whose folds would
  // otherwise show their backs as dark spots.
  bool begin(Kind kind, bool facingByNormal = false);
  // Unbinds the program bound by begin().
  void end();

  // Releases the programs (e.g. before the context goes).
  void release();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace planecut
