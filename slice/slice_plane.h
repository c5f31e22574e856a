#pragma once

#include <cstddef>
#include <cstdint>
#include <future>
#include <memory>
#include <vector>

#include "slice/edge_hash.h"
#include "slice/slice_index.h"

namespace planecut {

// One plane as setFrame takes it.
struct PlaneFrame {
  float center[3];
  float normal[3];
  float right[3];
  float up[3];
};

// A frame from four points or vectors of three floats each (arrays, or anything indexed 0..2).
template <class V>
PlaneFrame makePlaneFrame(const V& center, const V& normal, const V& right, const V& up) {
  PlaneFrame f;
  for (int k = 0; k < 3; ++k) {
    f.center[k] = center[k];
    f.normal[k] = normal[k];
    f.right[k] = right[k];
    f.up[k] = up[k];
  }
  return f;
}

// How extractContour finds the contour; every method gives the same lists.
enum class SliceMethod {
  Automatic,  // the index for meshes of kMinIndexedTriangles or more, else the full scan
  FullScan,   // visit every vertex and triangle
  Index,      // the index whenever it can serve the plane, whatever the mesh size
};

// Cuts a triangle mesh with a plane and returns the contour as a graph: points (x, y, z per
// point, mesh coordinates) and edges (pairs of 0-based point indices). A point is either the
// crossing of a mesh edge whose ends lie on opposite sides, or a mesh vertex on the plane; no
// point occurs twice.
//
// The mesh arrays are referred to, not owned: the owner attaches them again after replacing them.
//
// Re-slicing runs on every plane motion, so the contour comes from a SliceIndex built on the first
// extraction after attachMesh; its cost follows what the plane cuts, not the mesh size, and its
// lists equal the full scan's element by element. Building costs about as much as a few scans,
// so while the owner replaces the mesh after every single extraction (a control vertex dragged
// with the mouse), the build waits for a second extraction of the same mesh. The full scan stays
// as the reference and serves tiny meshes, meshes not yet indexed and the planes the index
// declines.
class SlicePlane {
 public:
  // Meshes with fewer triangles are scanned: both take a few microseconds there.
  static constexpr int kMinIndexedTriangles = 1024;

  SlicePlane() = default;
  ~SlicePlane();
  // A copy shares the mesh reference, the frame and the index (which never changes once built)
  // but gets working buffers of its own.
  SlicePlane(const SlicePlane& other);
  SlicePlane& operator=(const SlicePlane& other);

  // Refers to nVerts vertices (3 floats each) and nTris triangles (3 indices each, all in
  // 0 .. nVerts-1). The arrays must stay valid and unchanged while attached: attach again after
  // any change of their contents, which also drops the index so the next extraction rebuilds it.
  void attachMesh(int nVerts, const float* verts, int nTris, const std::int32_t* tris);
  // The same, and also cuts nQuads quads (4 indices each): every quad (a, b, c, d) is cut as the
  // triangles (a, b, c) and (a, c, d), or as (b, c, d) and (b, d, a) when a-c runs outside it
  // (quadUsesSecondDiagonal), after all the triangles, in quad order. The plane keeps
  // that triangle list itself (meshTris then points to it); the quad array is not referred to.
  void attachMesh(int nVerts, const float* verts, int nTris, const std::int32_t* tris, int nQuads,
                  const std::int32_t* quads);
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
  // The same lists computed by visiting every vertex and triangle: the reference.
  void extractContourFullScan(std::vector<float>& points, std::vector<std::int32_t>& edges);

  // One contour per frame, computed on two threads: points[i] and edges[i] are resized to
  // frames.size() and receive exactly what setFrame(frames[i]) followed by extractContour would
  // give. The plane's own frame is left as it was. Without a mesh every contour is empty. The
  // index is built first when the method wants one: a list is many extractions of one mesh.
  void extractContours(const std::vector<PlaneFrame>& frames,
                       std::vector<std::vector<float>>& points,
                       std::vector<std::vector<std::int32_t>>& edges);

  void setMethod(SliceMethod m) { method_ = m; }
  SliceMethod method() const { return method_; }
  // Builds the index now if the method wants one and it is not built yet; returns whether an
  // index is in use. Extraction builds it when due, so calling this only moves the cost (or
  // skips the wait of a mesh replaced after every extraction).
  bool buildIndex();
  // Starts building the index on a second thread, so that a program can go on (open its window)
  // meanwhile: extraction scans in full until the index is ready and takes it then; buildIndex
  // and plane lists wait for it. The build reads the attached arrays, so the owner must call
  // waitForIndexBuild before it changes or frees them (attachMesh and the destructor wait too).
  void startIndexBuild();
  void waitForIndexBuild();
  // Bytes held by the index (0 without one).
  std::size_t indexMemoryBytes() const { return index_ ? index_->memoryBytes() : 0; }
  // The index in use (after buildIndex), or null.
  std::shared_ptr<const SliceIndex> sliceIndex() const { return index_; }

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
  // Working buffers of one extraction, kept between calls: re-slicing runs on every plane motion
  // and fresh memory is far more expensive than reused memory.
  struct Scratch {
    std::vector<int> sideOf;
    std::vector<std::int32_t> pointOf;
    EdgeHash edges;
    SliceIndex::Workspace index;
  };

  bool indexWanted() const;
  void extractWith(const float* c, const float* n, Scratch& scratch, std::vector<float>& points,
                   std::vector<std::int32_t>& edges) const;
  void fullScan(const float* c, const float* n, Scratch& scratch, std::vector<float>& points,
                std::vector<std::int32_t>& edges) const;

  SliceMethod method_ = SliceMethod::Automatic;
  // The triangles and split quads when quads were attached; copies share it, as they share the
  // caller's arrays otherwise.
  std::shared_ptr<const std::vector<std::int32_t>> cutTris_;
  std::shared_ptr<const SliceIndex> index_;
  // The index being built by startIndexBuild; copies share it.
  std::shared_future<std::shared_ptr<const SliceIndex>> building_;
  bool indexTried_ = false;       // a build was attempted for the attached mesh
  int extractions_ = 0;           // extractions of the attached mesh
  int previousExtractions_ = -1;  // extractions of the mesh attached before it; -1: none
  Scratch scratch_;
  std::unique_ptr<Scratch> helperScratch_;  // the second worker's, for plane lists
};

}  // namespace planecut
