#pragma once

#include <cstdint>
#include <vector>

#include "slice/edge_hash.h"

namespace planecut {

// Cuts a triangle mesh with a plane and returns the contour as a graph: points (x, y, z per
// point, mesh coordinates) and edges (pairs of 0-based point indices). A point is either the
// crossing of a mesh edge whose ends lie on opposite sides, or a mesh vertex on the plane; no
// point occurs twice.
//
// The mesh arrays are referred to, not owned: the owner attaches them again after replacing them.
class SlicePlane {
 public:
  SlicePlane() = default;

  // Refers to nVerts vertices (3 floats each) and nTris triangles (3 indices each, all in
  // 0 .. nVerts-1). The arrays must stay valid and unchanged while attached.
  void attachMesh(int nVerts, const float* verts, int nTris, const std::int32_t* tris);
  // Copies the frame; note the argument order: center, normal, right, up. The normal is used as
  // given: distances and the on-plane tolerance are measured in units of its length.
  void setFrame(const float center[3], const float normal[3], const float right[3],
                const float up[3]);

  bool ready() const { return meshSet && frameSet; }

  // Signed distance of a point, each coordinate difference and the result in single precision.
  float signedDistance(const float* p) const;
  // Fills sideOf[0 .. nMeshVerts-1] with -1, 0 (|d| < 1e-7) or +1 (also for NaN).
  void classifyVertices(int* sideOf) const;
  // Crossing point of the segment from vertex a to vertex b; a and b must lie on opposite sides.
  void edgePoint(int a, int b, float out[3]) const;

  // Empties and refills the contour lists; both stay empty when the plane is not ready.
  // Order: crossing points in order of first encounter over the triangles, then on-plane
  // vertices as the second pass first needs them; at most one edge per triangle, in triangle
  // order.
  void extractContour(std::vector<float>& points, std::vector<std::int32_t>& edges);

  // Independent segments, 6 floats each (no shared points, no tolerance: a vertex on the plane
  // counts as the negative side). Returns the segment count.
  int extractSegments(std::vector<float>& segments) const;

  bool meshSet = false;
  bool frameSet = false;
  int nMeshVerts = 0;
  const float* meshVerts = nullptr;
  int nMeshTris = 0;
  const std::int32_t* meshTris = nullptr;
  float center[3] = {0, 0, 0};
  float normal[3] = {0, 0, 0};
  float up[3] = {0, 0, 0};
  float right[3] = {0, 0, 0};

 private:
  // Working buffers kept between calls: re-slicing runs on every plane motion and fresh memory
  // is far more expensive than reused memory.
  std::vector<int> sideOf_;
  std::vector<std::int32_t> pointOf_;
  EdgeHash edges_;
};

}  // namespace planecut
