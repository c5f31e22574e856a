#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace planecut {

// Signed distance of point p from the plane through c with normal n: each coordinate difference,
// each product and the sum rounded to single precision, in this order. Every extraction path
// classifies through this one function so that all of them see bit-identical distances.
inline float planeDistance(const float* p, const float* c, const float* n) {
  float dx = p[0] - c[0];
  float dy = p[1] - c[1];
  float dz = p[2] - c[2];
  return dx * n[0] + dy * n[1] + dz * n[2];
}

// Side of a signed distance: 0 when |d| < 1e-7 (the double constant against |d| widened to
// double), otherwise -1 below and +1 above the plane (also for NaN). The float 1e-7f is the
// smallest float above the double 1e-7, so comparing in floats gives the same answer for every
// float, NaN included, without the conversions.
inline int planeSide(float d) {
  const bool onPlane = std::fabs(d) < 1e-7f;
  const int sign = d < 0.0f ? -1 : 1;
  return onPlane ? 0 : sign;
}

// Allocates large blocks on transparent huge pages where the system offers them: touching fresh
// memory page by page costs about 3 ms per MiB, with huge pages some twenty times less, and an
// index build touches tens of MiB. Small blocks come from malloc as usual.
void* allocateLargeBlock(std::size_t bytes);
void releaseLargeBlock(void* p, std::size_t bytes);

template <class T>
struct LargeBlockAllocator {
  using value_type = T;
  LargeBlockAllocator() = default;
  template <class U>
  LargeBlockAllocator(const LargeBlockAllocator<U>&) {}
  T* allocate(std::size_t n) { return static_cast<T*>(allocateLargeBlock(n * sizeof(T))); }
  void deallocate(T* p, std::size_t n) { releaseLargeBlock(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const LargeBlockAllocator<U>&) const {
    return true;
  }
  template <class U>
  bool operator!=(const LargeBlockAllocator<U>&) const {
    return false;
  }
};

template <class T>
using LargeArray = std::vector<T, LargeBlockAllocator<T>>;

// A spatial index over the triangles of one mesh that finds the contour of a plane in time
// proportional to what the plane cuts, with output identical, element by element, to the full
// scan of SlicePlane (same points in the same order, same edges).
//
// How: the triangles are sorted along a space-filling curve and grouped into leaves of a few
// triangles; a binary tree of bounding boxes over the leaves gives, for any plane, the triangles
// whose distance range may touch the plane (with a margin far above float rounding). Those
// candidates are classified exactly as the full scan classifies vertices, and the ones the plane
// really cuts are processed in increasing triangle index, which reproduces the full scan's order.
//
// The index keeps its own copy of the triangles and the vertices in curve order (local vertex
// numbers), so one query reads a few compact runs of memory instead of jumping through the mesh.
// An index is immutable once built: several threads may extract from it at once, each with its
// own Workspace.
class SliceIndex {
 public:
  // Working memory of one extraction, reused between calls so that a re-slice allocates nothing
  // in the steady state. One per thread.
  class Workspace {
   public:
    // Triangles tested exactly and triangles with corners on different sides in the last
    // extraction (for benchmarks and tuning).
    std::size_t candidateCount = 0;
    std::size_t cutCount = 0;

   private:
    friend class SliceIndex;
    struct Cut {
      std::int32_t v[3];   // local vertex numbers, in corner order
      float d[3];          // signed distances of the corners
      std::int8_t s[3];    // sides of the corners
      std::int32_t pt[3];  // point number of edge k (corner k to k+1) when it crosses
    };
    // Open-addressing table from an edge or vertex key to a number; slots whose stamp is not the
    // current one are empty, so starting afresh costs nothing.
    struct Slot {
      std::uint64_t key;
      std::int32_t value;
      std::uint32_t stamp;
    };
    void resetTable(std::size_t expectedKeys);
    std::int32_t findOrAdd(std::uint64_t key, std::int32_t value);
    void growTable();

    std::vector<std::int32_t> nextLevel_;  // hit nodes of the level below, during the descent
    std::vector<std::int32_t> leaves_;     // hit leaves (hit nodes of the current level, during it)
    std::vector<Cut> cuts_;                // the cut triangles in increasing triangle number
    std::vector<std::uint64_t> order_;     // triangle number << 32 | slot, per cut triangle
    std::vector<std::uint64_t> orderTmp_;
    std::vector<Slot> table_;
    std::size_t tableMask_ = 0;
    std::size_t tableUsed_ = 0;
    std::uint32_t stamp_ = 0;
  };

  // Triangles per leaf of the tree.
  static constexpr int kLeafSize = 8;

  // Builds the index of a mesh (vertex and triangle arrays as SlicePlane::attachMesh takes them);
  // the arrays are copied, not referred to. Returns false, leaving the index empty, when a
  // triangle names a vertex outside 0 .. nVerts-1.
  bool build(int nVerts, const float* verts, int nTris, const std::int32_t* tris);
  // Forgets the mesh and releases the memory.
  void clear();
  bool built() const { return built_; }
  int triangleCount() const { return nTris_; }
  // Bytes of memory the index holds.
  std::size_t memoryBytes() const;

  // Empties and refills the contour lists for the plane through center with the given normal,
  // exactly as the full scan would. Returns false, with the lists untouched, when the full scan
  // should serve this plane instead: when the frame is not finite, when float distances could
  // overflow, or when the plane touches so much of the mesh that a scan is cheaper.
  bool extract(const float center[3], const float normal[3], Workspace& ws,
               std::vector<float>& points, std::vector<std::int32_t>& edges) const;

  // For work on every triangle between two planes, not only those one plane cuts: the leaves
  // whose boxes may hold a point p with lo - margin <= normal . p <= hi + margin, in curve
  // order (leaf j holds the slots kLeafSize * j up to the next leaf's or regularSlots()). The
  // slots from regularSlots() to triangleCount() have no box: every such query must test them.
  // The margin must cover the float rounding of the box test (a few 2^-24 of the bound that
  // extract uses).
  void slabLeaves(const float normal[3], double lo, double hi, double margin, Workspace& ws,
                  std::vector<std::int32_t>& leaves) const;
  int regularSlots() const { return nRegular_; }
  // Slot s: the mesh's triangle number and its corners as local vertex numbers, in the mesh's
  // corner order; a local vertex's coordinates (the mesh's own floats, so planeDistance gives
  // the same distances as on the mesh).
  std::int32_t slotTriangle(std::int32_t s) const { return triId_[static_cast<std::size_t>(s)]; }
  const std::int32_t* slotCorners(std::int32_t s) const {
    return &tri_[3 * static_cast<std::size_t>(s)];
  }
  const float* localVertex(std::int32_t v) const { return &vert_[3 * static_cast<std::size_t>(v)]; }
  int localVertexCount() const { return vert_.empty() ? 0 : static_cast<int>(vert_.size() / 3); }
  // The largest |coordinate| of the finite vertices along axis k.
  float maxAbs(int k) const { return maxAbs_[k]; }

 private:
  void buildTree();
  void collectLeaves(const float center[3], const float normal[3], double margin,
                     Workspace& ws) const;
  // The same around the plane normal . p = cn.
  void collectLeavesAt(double cn, const float normal[3], double margin, Workspace& ws) const;
  // Tests every triangle of the hit leaves exactly; keeps (triangle number, slot) of the cut ones.
  void classifyCandidates(const float center[3], const float normal[3], Workspace& ws) const;
  // Fills the cut records in the sorted order (corners, distances, sides).
  void loadCuts(const float center[3], const float normal[3], const std::uint64_t* order,
                Workspace& ws) const;
  // Sorts the cut records' keys by triangle number; returns where the sorted keys are.
  static const std::uint64_t* sortCuts(Workspace& ws, int keyBits);

  bool built_ = false;
  int nTris_ = 0;
  // Slots 0 .. nRegular_-1 lie in the tree; the others (a corner not finite, or coordinates so
  // large that their sum overflows) have no box and every plane tests them.
  int nRegular_ = 0;
  float maxAbs_[3] = {0, 0, 0};  // largest |coordinate| of the finite vertices, per axis

  // Slot i (curve order) holds triangle triId_[i] with local corners tri_[3i .. 3i+2].
  LargeArray<std::int32_t> tri_;
  LargeArray<std::int32_t> triId_;
  LargeArray<float> vert_;  // 3 per local vertex, then one float of padding for 4-wide loads

  // Boxes (low x, y, z, high x, y, z) of the tree, level by level: level 0 holds the leaves
  // (slots kLeafSize*j ..), level l+1 holds the unions of pairs of level l; the last is the root.
  LargeArray<float> boxes_;
  std::vector<std::size_t> levelStart_;
  std::vector<std::int32_t> levelCount_;
};

}  // namespace planecut
