#pragma once

#include <memory>

namespace planecut {

// Lighting of the mesh surface in one colour by GLSL programs that compute what the
// fixed-function pipeline computes from the same state (light 0, the light model, the front and
// back materials and the colour-material tracking are read from the library at each draw, not
// copied), so the picture stays the reference picture within a few colour levels:
//  - flat: the face normal of each fragment from the screen-space derivatives of its eye
//    position, lit per fragment, so a flat surface needs only the positions (no normal per
//    corner);
//  - reduced smooth, for the reduced surface drawn while the view is dragged: per-vertex
//    lighting of both sides from the vertex normals, as immediate mode lights them, each
//    fragment taking the side its interpolated normal shows to the viewer rather than the side
//    its triangle turns to it, so that the reduction's folds do not show as dark spots.
// The full smooth surface stays with the fixed-function pipeline: lit per vertex or per fragment
// by a program it drew no faster on the software renderer, and at 5.68 M triangles half as fast.
// Positions go through ftransform(), which gives the fixed-function transform's exact depths
// and edges. Needs a current context.
class MeshShader {
 public:
  enum class Kind { ReducedSmooth, Flat };

  MeshShader();
  ~MeshShader();
  MeshShader(const MeshShader&) = delete;
  MeshShader& operator=(const MeshShader&) = delete;

  // Binds the program for `kind` with the library's current lighting state, when the programs
  // exist and the state is one they reproduce (lighting on with light 0 alone, directional,
  // infinite viewer, polygons filled, the colour tracking ambient and diffuse, ...); otherwise
  // binds nothing and returns false, and the caller draws with the fixed-function pipeline.
  bool begin(Kind kind);
  // Unbinds the program bound by begin().
  void end();

  // Releases the programs (e.g. before the context goes).
  void release();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace planecut
