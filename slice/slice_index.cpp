#include "slice/slice_index.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace planecut {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
// Below this size the page faults are cheap and the rounding to whole huge pages is not.
constexpr std::size_t kLargeBlock = std::size_t{4} << 20;

// A plane whose candidates exceed this share of a large mesh is cheaper to scan in full.
constexpr int kScanShareDivisor = 4;
constexpr int kScanFallbackMinTris = 100000;

// Coordinates and distances beyond this could overflow a float on the way to a distance (a
// difference of two such numbers, or a product with a normal component); such planes go to the
// full scan, whose result is then whatever the float arithmetic gives.
constexpr double kOverflowGuard = 1e37;

// Spreads the low 10 bits of x so that two zero bits follow each bit.
std::uint32_t spreadBits(std::uint32_t x) {
  x &= 0x3FF;
  x = (x | (x << 16)) & 0x030000FF;
  x = (x | (x << 8)) & 0x0300F00F;
  x = (x | (x << 4)) & 0x030C30C3;
  x = (x | (x << 2)) & 0x09249249;
  return x;
}

// Stable least-significant-digit radix sort of keys[0 .. n-1] by bits [lowBit, lowBit + bits),
// bits <= 33, using tmp (n keys) as the other buffer. Returns the buffer that holds the result.
// The histograms of all digits come from one read of the keys.
std::uint64_t* radixSortBits(std::uint64_t* keys, std::uint64_t* tmp, std::size_t n, int lowBit,
                             int bits) {
  constexpr int kDigit = 11;
  constexpr std::size_t kBuckets = std::size_t{1} << kDigit;
  const int digits = (bits + kDigit - 1) / kDigit;
  std::size_t count[3][kBuckets] = {};
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint64_t k = keys[i] >> lowBit;
    for (int d = 0; d < digits; ++d) ++count[d][(k >> (kDigit * d)) & (kBuckets - 1)];
  }
  for (int d = 0; d < digits; ++d) {
    const int shift = lowBit + kDigit * d;
    const std::uint64_t mask = kBuckets - 1;
    std::size_t sum = 0;
    for (std::size_t& c : count[d]) {
      const std::size_t here = c;
      c = sum;
      sum += here;
    }
    std::size_t* offset = count[d];
    for (std::size_t i = 0; i < n; ++i) tmp[offset[(keys[i] >> shift) & mask]++] = keys[i];
    std::swap(keys, tmp);
  }
  return keys;
}

std::uint64_t edgeKey(std::int32_t a, std::int32_t b) {
  if (a > b) std::swap(a, b);
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(a)) << 32) |
         static_cast<std::uint32_t>(b);
}

// The signed distance of planeDistance for a point of the index's vertex copy, which has one
// float of padding after the last vertex. With SSE the three differences and products run side
// by side; each is the same single rounding as in planeDistance, and the sum is taken in the
// same order, so the result is the same float.
#if defined(__SSE2__)
struct PlaneRegs {
  __m128 c, n;
  PlaneRegs(const float* center, const float* normal)
      : c(_mm_setr_ps(center[0], center[1], center[2], 0.0f)),
        n(_mm_setr_ps(normal[0], normal[1], normal[2], 0.0f)) {}
};
inline float paddedDistance(const float* p, const PlaneRegs& r) {
  const __m128 d = _mm_mul_ps(_mm_sub_ps(_mm_loadu_ps(p), r.c), r.n);
  const __m128 xy = _mm_add_ss(d, _mm_shuffle_ps(d, d, _MM_SHUFFLE(1, 1, 1, 1)));
  return _mm_cvtss_f32(_mm_add_ss(xy, _mm_movehl_ps(d, d)));
}
#else
struct PlaneRegs {
  float c[3], n[3];
  PlaneRegs(const float* center, const float* normal)
      : c{center[0], center[1], center[2]}, n{normal[0], normal[1], normal[2]} {}
};
inline float paddedDistance(const float* p, const PlaneRegs& r) {
  return planeDistance(p, r.c, r.n);
}
#endif

// Vertex numbers are below 2^31, so edge keys never have the top bit set.
std::uint64_t vertexKey(std::int32_t v) {
  return (std::uint64_t{1} << 63) | static_cast<std::uint32_t>(v);
}

}  // namespace

void* allocateLargeBlock(std::size_t bytes) {
  if (bytes == 0) bytes = 1;
#if defined(__linux__)
  if (bytes >= kLargeBlock) {
    std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* p = std::aligned_alloc(kHugePage, rounded);
    if (!p) throw std::bad_alloc();
    // Advice only: without huge pages the block works the same, just slower to touch.
    madvise(p, rounded, MADV_HUGEPAGE);
    return p;
  }
#endif
  void* p = std::malloc(bytes);
  if (!p) throw std::bad_alloc();
  return p;
}

void releaseLargeBlock(void* p, std::size_t) { std::free(p); }

// ---- building ----

void SliceIndex::clear() {
  built_ = false;
  nTris_ = 0;
  nRegular_ = 0;
  for (float& m : maxAbs_) m = 0.0f;
  LargeArray<std::int32_t>().swap(tri_);
  LargeArray<std::int32_t>().swap(triId_);
  LargeArray<float>().swap(vert_);
  LargeArray<float>().swap(boxes_);
  levelStart_.clear();
  levelCount_.clear();
}

bool SliceIndex::build(int nVerts, const float* verts, int nTris, const std::int32_t* tris) {
  clear();
  if (nVerts < 0 || nTris < 0) return false;
  const std::size_t nCorners = static_cast<std::size_t>(nTris) * 3;
  // One unsigned comparison catches negative numbers too; no early exit, so the loop vectorises.
  std::uint32_t outside = 0;
  for (std::size_t i = 0; i < nCorners; ++i)
    outside |= static_cast<std::uint32_t>(static_cast<std::uint32_t>(tris[i]) >=
                                          static_cast<std::uint32_t>(nVerts));
  if (outside) return false;

  // Bounds of the finite vertices, for the curve cells and the overflow guard.
  float lo[3] = {std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                 std::numeric_limits<float>::max()};
  float hi[3] = {-lo[0], -lo[1], -lo[2]};
  for (int v = 0; v < nVerts; ++v) {
    const float* p = verts + 3 * static_cast<std::size_t>(v);
    if (!(std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]))) continue;
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], p[k]);
      hi[k] = std::max(hi[k], p[k]);
    }
  }
  float scale[3];
  for (int k = 0; k < 3; ++k) {
    if (lo[k] > hi[k]) lo[k] = hi[k] = 0.0f;  // no finite vertex at all
    maxAbs_[k] = std::max(std::fabs(lo[k]), std::fabs(hi[k]));
    // The cell of a centroid only steers the grouping, so float rounding here is harmless.
    double ext = static_cast<double>(hi[k]) - lo[k];
    scale[k] = ext > 0 ? static_cast<float>(1024.0 / ext) : 0.0f;
  }
  static const std::vector<std::uint32_t> spread = [] {
    std::vector<std::uint32_t> t(1024);
    for (std::uint32_t i = 0; i < 1024; ++i) t[i] = spreadBits(i);
    return t;
  }();
  auto cell = [](float x) {
    // NaN (from overflowing sums of huge coordinates) lands in cell 0 like any other outlier.
    return static_cast<std::uint32_t>(x > 0.0f ? std::min(x, 1023.0f) : 0.0f);
  };

  // Order the triangles along a Morton curve through their centroids. A triangle with a
  // non-finite corner gets the code 2^30, after every real code: it has no box and every plane
  // tests it. Ties keep the triangle order, so the index is the same on every build.
  const std::uint64_t kIrregular = std::uint64_t{1} << 30;
  LargeArray<std::uint64_t> keys(static_cast<std::size_t>(nTris));
  for (int t = 0; t < nTris; ++t) {
    const std::int32_t* c = tris + 3 * static_cast<std::size_t>(t);
    const float* p0 = verts + 3 * static_cast<std::size_t>(c[0]);
    const float* p1 = verts + 3 * static_cast<std::size_t>(c[1]);
    const float* p2 = verts + 3 * static_cast<std::size_t>(c[2]);
    // A corner that is infinite or NaN makes its coordinate sum infinite or NaN. So do finite
    // corners whose sum overflows; marking those irregular too only costs them the tree.
    const float sum[3] = {p0[0] + p1[0] + p2[0], p0[1] + p1[1] + p2[1], p0[2] + p1[2] + p2[2]};
    std::uint64_t code = kIrregular;
    if (std::isfinite(sum[0]) && std::isfinite(sum[1]) && std::isfinite(sum[2])) {
      std::uint32_t q[3];
      for (int k = 0; k < 3; ++k) q[k] = cell((sum[k] * (1.0f / 3.0f) - lo[k]) * scale[k]);
      code = spread[q[0]] | (spread[q[1]] << 1) | (spread[q[2]] << 2);
    }
    keys[static_cast<std::size_t>(t)] = (code << 32) | static_cast<std::uint32_t>(t);
  }
  {
    LargeArray<std::uint64_t> tmp(keys.size());
    if (radixSortBits(keys.data(), tmp.data(), keys.size(), 32, 31) != keys.data()) keys.swap(tmp);
  }

  // Copy the triangles in curve order and number their vertices in order of first use, so that
  // the vertices of nearby triangles lie near each other in memory.
  tri_.resize(nCorners);
  triId_.resize(static_cast<std::size_t>(nTris));
  LargeArray<std::int32_t> localOf(static_cast<std::size_t>(nVerts), -1);
  std::int32_t nLocal = 0;
  nRegular_ = 0;
  for (std::size_t i = 0; i < static_cast<std::size_t>(nTris); ++i) {
    auto t = static_cast<std::int32_t>(keys[i] & 0xFFFFFFFFu);
    if ((keys[i] >> 32) != kIrregular) ++nRegular_;
    triId_[i] = t;
    const std::int32_t* c = tris + 3 * static_cast<std::size_t>(t);
    for (int j = 0; j < 3; ++j) {
      std::int32_t& l = localOf[static_cast<std::size_t>(c[j])];
      if (l < 0) l = nLocal++;
      tri_[3 * i + j] = l;
    }
  }
  LargeArray<std::uint64_t>().swap(keys);
  vert_.resize(3 * static_cast<std::size_t>(nLocal) + 1);  // + 1: see paddedDistance
  for (int v = 0; v < nVerts; ++v) {
    std::int32_t l = localOf[static_cast<std::size_t>(v)];
    if (l >= 0)
      std::memcpy(&vert_[3 * static_cast<std::size_t>(l)], verts + 3 * static_cast<std::size_t>(v),
                  3 * sizeof(float));
  }

  nTris_ = nTris;
  buildTree();
  built_ = true;
  return true;
}

void SliceIndex::buildTree() {
  levelStart_.clear();
  levelCount_.clear();
  if (nRegular_ == 0) return;
  std::size_t total = 0;
  for (std::int32_t m = (nRegular_ + kLeafSize - 1) / kLeafSize;; m = (m + 1) / 2) {
    levelStart_.push_back(total);
    levelCount_.push_back(m);
    total += static_cast<std::size_t>(m);
    if (m == 1) break;
  }
  boxes_.resize(6 * total);

  float* leaf = boxes_.data();
  for (std::int32_t j = 0; j < levelCount_[0]; ++j) {
    float* b = leaf + 6 * static_cast<std::size_t>(j);
    const std::int32_t end = std::min(nRegular_, (j + 1) * kLeafSize);
    const std::int32_t* corner = &tri_[3 * static_cast<std::size_t>(j) * kLeafSize];
    const std::int32_t* cornerEnd = &tri_[0] + 3 * static_cast<std::size_t>(end);
#if defined(__SSE2__)
    __m128 low = _mm_set1_ps(std::numeric_limits<float>::infinity());
    __m128 high = _mm_set1_ps(-std::numeric_limits<float>::infinity());
    for (; corner != cornerEnd; ++corner) {
      const __m128 p = _mm_loadu_ps(&vert_[3 * static_cast<std::size_t>(*corner)]);
      low = _mm_min_ps(low, p);
      high = _mm_max_ps(high, p);
    }
    float l4[4], h4[4];
    _mm_storeu_ps(l4, low);
    _mm_storeu_ps(h4, high);
    for (int k = 0; k < 3; ++k) {
      b[k] = l4[k];
      b[3 + k] = h4[k];
    }
#else
    for (int k = 0; k < 3; ++k) {
      b[k] = std::numeric_limits<float>::infinity();
      b[3 + k] = -std::numeric_limits<float>::infinity();
    }
    for (; corner != cornerEnd; ++corner) {
      const float* p = &vert_[3 * static_cast<std::size_t>(*corner)];
      for (int k = 0; k < 3; ++k) {
        b[k] = std::min(b[k], p[k]);
        b[3 + k] = std::max(b[3 + k], p[k]);
      }
    }
#endif
  }
  for (std::size_t l = 1; l < levelCount_.size(); ++l) {
    const float* below = boxes_.data() + 6 * levelStart_[l - 1];
    float* here = boxes_.data() + 6 * levelStart_[l];
    const std::int32_t nBelow = levelCount_[l - 1];
    for (std::int32_t i = 0; i < levelCount_[l]; ++i) {
      const float* a = below + 12 * static_cast<std::size_t>(i);
      float* b = here + 6 * static_cast<std::size_t>(i);
      std::memcpy(b, a, 6 * sizeof(float));
      if (2 * i + 1 < nBelow) {
        for (int k = 0; k < 3; ++k) {
          b[k] = std::min(b[k], a[6 + k]);
          b[3 + k] = std::max(b[3 + k], a[9 + k]);
        }
      }
    }
  }
}

std::size_t SliceIndex::memoryBytes() const {
  return tri_.capacity() * sizeof(std::int32_t) + triId_.capacity() * sizeof(std::int32_t) +
         vert_.capacity() * sizeof(float) + boxes_.capacity() * sizeof(float) +
         levelStart_.capacity() * sizeof(std::size_t) +
         levelCount_.capacity() * sizeof(std::int32_t);
}

// ---- the workspace's table ----

void SliceIndex::Workspace::resetTable(std::size_t expectedKeys) {
  std::size_t cap = 64;
  while (cap < 2 * expectedKeys) cap *= 2;
  if (table_.size() < cap) table_.assign(cap, Slot{0, 0, 0}), stamp_ = 0;
  if (++stamp_ == 0) {
    for (Slot& s : table_) s.stamp = 0;
    stamp_ = 1;
  }
  tableMask_ = cap - 1;
  tableUsed_ = 0;
}

void SliceIndex::Workspace::growTable() {
  std::vector<Slot> live;
  live.reserve(tableUsed_);
  for (std::size_t i = 0; i <= tableMask_; ++i)
    if (table_[i].stamp == stamp_) live.push_back(table_[i]);
  resetTable(2 * (tableMask_ + 1));
  for (const Slot& s : live) findOrAdd(s.key, s.value);
}

std::int32_t SliceIndex::Workspace::findOrAdd(std::uint64_t key, std::int32_t value) {
  std::size_t i = static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & tableMask_;
  for (;; i = (i + 1) & tableMask_) {
    Slot& s = table_[i];
    if (s.stamp != stamp_) {
      s = Slot{key, value, stamp_};
      // Keep the load at most one half so that probe runs stay short.
      if (2 * ++tableUsed_ > tableMask_ + 1) growTable();
      return value;
    }
    if (s.key == key) return s.value;
  }
}

// ---- extraction ----

void SliceIndex::collectLeaves(const float center[3], const float normal[3], double margin,
                               Workspace& ws) const {
  double cn = 0;
  for (int k = 0; k < 3; ++k) cn += static_cast<double>(normal[k]) * center[k];
  collectLeavesAt(cn, normal, margin, ws);
}

void SliceIndex::slabLeaves(const float normal[3], double lo, double hi, double margin,
                            Workspace& ws, std::vector<std::int32_t>& leaves) const {
  if (lo > hi) std::swap(lo, hi);
  collectLeavesAt(0.5 * (lo + hi), normal, 0.5 * (hi - lo) + margin, ws);
  leaves.assign(ws.leaves_.begin(), ws.leaves_.end());
}

void SliceIndex::collectLeavesAt(double cn, const float normal[3], double margin,
                                 Workspace& ws) const {
  ws.leaves_.clear();
  if (levelCount_.empty()) return;
  // A box is hit when its lowest value of n.p is at most n.c + margin and its highest at least
  // n.c - margin. The box test runs in floats: its own rounding (a few 2^-24 of the bound) is
  // covered by the margin, which the caller sized for that too.
  const float below = static_cast<float>(cn + margin);
  const float above = static_cast<float>(cn - margin);
  const float n0 = normal[0], n1 = normal[1], n2 = normal[2];
  const int lo0 = n0 >= 0 ? 0 : 3, lo1 = n1 >= 0 ? 1 : 4, lo2 = n2 >= 0 ? 2 : 5;
  const int hi0 = 3 - lo0, hi1 = 5 - lo1, hi2 = 7 - lo2;
  auto hit = [&](const float* b) {
    const float dLow = n0 * b[lo0] + n1 * b[lo1] + n2 * b[lo2];
    const float dHigh = n0 * b[hi0] + n1 * b[hi1] + n2 * b[hi2];
    return dLow <= below && dHigh >= above;
  };

  // Level by level from the root: the hit nodes of each level, in increasing order, so that the
  // leaves come out in curve order.
  const int top = static_cast<int>(levelCount_.size()) - 1;
  auto& frontier = ws.leaves_;
  auto& next = ws.nextLevel_;
  if (!hit(&boxes_[6 * levelStart_[static_cast<std::size_t>(top)]])) return;
  frontier.push_back(0);
  for (int l = top; l > 0; --l) {
    const std::size_t cl = static_cast<std::size_t>(l - 1);
    const float* b = &boxes_[6 * levelStart_[cl]];
    const std::int32_t count = levelCount_[cl];
    next.clear();
    for (std::int32_t i : frontier) {
      const std::int32_t c = 2 * i;
      if (hit(b + 6 * static_cast<std::size_t>(c))) next.push_back(c);
      if (c + 1 < count && hit(b + 6 * static_cast<std::size_t>(c + 1))) next.push_back(c + 1);
    }
    frontier.swap(next);
  }
}

void SliceIndex::classifyCandidates(const float center[3], const float normal[3],
                                    Workspace& ws) const {
  std::size_t candidates = static_cast<std::size_t>(nTris_ - nRegular_);
  for (std::int32_t leaf : ws.leaves_)
    candidates +=
        static_cast<std::size_t>(std::min(nRegular_, (leaf + 1) * kLeafSize) - leaf * kLeafSize);
  ws.candidateCount = candidates;
  // Room for every candidate, so that the loops below write each key without a branch and keep
  // it only when the triangle is cut: whether it is cut is not predictable.
  if (ws.order_.size() < candidates) ws.order_.resize(candidates);
  std::uint64_t* order = ws.order_.data();
  const PlaneRegs plane(center, normal);
  const std::int32_t* tri = tri_.data();
  const float* vert = vert_.data();
  const std::int32_t* triId = triId_.data();
  std::size_t m = 0;
  auto test = [&](std::int32_t slot) {
    const std::int32_t* t = tri + 3 * static_cast<std::size_t>(slot);
    const int s0 = planeSide(paddedDistance(vert + 3 * static_cast<std::size_t>(t[0]), plane));
    const int s1 = planeSide(paddedDistance(vert + 3 * static_cast<std::size_t>(t[1]), plane));
    const int s2 = planeSide(paddedDistance(vert + 3 * static_cast<std::size_t>(t[2]), plane));
    order[m] = (static_cast<std::uint64_t>(triId[slot]) << 32) | static_cast<std::uint32_t>(slot);
    m += static_cast<std::size_t>((s0 != s1) | (s1 != s2));
  };
#if defined(__SSE2__)
  // Four triangles at a time: corner k of the four is gathered into x, y and z vectors, and the
  // distances are formed lane by lane with the same roundings, in the same order, as
  // planeDistance: ((x - cx) nx + (y - cy) ny) + (z - cz) nz.
  const __m128 cx = _mm_set1_ps(center[0]), cy = _mm_set1_ps(center[1]),
               cz = _mm_set1_ps(center[2]);
  const __m128 nx = _mm_set1_ps(normal[0]), ny = _mm_set1_ps(normal[1]),
               nz = _mm_set1_ps(normal[2]);
  const __m128 tol = _mm_set1_ps(1e-7f);
  const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
  const __m128 one = _mm_set1_ps(1.0f), minusOne = _mm_set1_ps(-1.0f), zero = _mm_setzero_ps();
  // Sides as -1, 0, +1 floats, exactly as planeSide gives them (NaN: +1).
  auto sides = [&](const std::int32_t* t, int k) {
    __m128 a = _mm_loadu_ps(vert + 3 * static_cast<std::size_t>(t[k]));
    __m128 b = _mm_loadu_ps(vert + 3 * static_cast<std::size_t>(t[3 + k]));
    __m128 c = _mm_loadu_ps(vert + 3 * static_cast<std::size_t>(t[6 + k]));
    __m128 d = _mm_loadu_ps(vert + 3 * static_cast<std::size_t>(t[9 + k]));
    _MM_TRANSPOSE4_PS(a, b, c, d);  // a: the four x, b: the four y, c: the four z
    const __m128 dist =
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_sub_ps(a, cx), nx), _mm_mul_ps(_mm_sub_ps(b, cy), ny)),
                   _mm_mul_ps(_mm_sub_ps(c, cz), nz));
    const __m128 sign = _mm_or_ps(_mm_and_ps(_mm_cmplt_ps(dist, zero), minusOne),
                                  _mm_andnot_ps(_mm_cmplt_ps(dist, zero), one));
    return _mm_andnot_ps(_mm_cmplt_ps(_mm_and_ps(dist, absMask), tol), sign);
  };
  auto testFour = [&](std::int32_t slot) {
    const std::int32_t* t = tri + 3 * static_cast<std::size_t>(slot);
    const __m128 s0 = sides(t, 0), s1 = sides(t, 1), s2 = sides(t, 2);
    const int cut = _mm_movemask_ps(_mm_or_ps(_mm_cmpneq_ps(s0, s1), _mm_cmpneq_ps(s1, s2)));
    for (int j = 0; j < 4; ++j) {
      order[m] = (static_cast<std::uint64_t>(triId[slot + j]) << 32) |
                 static_cast<std::uint32_t>(slot + j);
      m += static_cast<std::size_t>((cut >> j) & 1);
    }
  };
#endif
  auto testRange = [&](std::int32_t begin, std::int32_t end) {
    std::int32_t i = begin;
#if defined(__SSE2__)
    for (; i + 4 <= end; i += 4) testFour(i);
#endif
    for (; i < end; ++i) test(i);
  };
  for (std::int32_t leaf : ws.leaves_)
    testRange(leaf * kLeafSize, std::min(nRegular_, (leaf + 1) * kLeafSize));
  testRange(nRegular_, nTris_);
  ws.cutCount = m;
}

void SliceIndex::loadCuts(const float center[3], const float normal[3], const std::uint64_t* order,
                          Workspace& ws) const {
  const std::size_t m = ws.cutCount;
  if (ws.cuts_.size() < m) ws.cuts_.resize(std::max(m, 2 * ws.cuts_.size()));
  const PlaneRegs plane(center, normal);
  for (std::size_t i = 0; i < m; ++i) {
    const auto slot = static_cast<std::size_t>(order[i] & 0xFFFFFFFFu);
    Workspace::Cut& cut = ws.cuts_[i];
    for (int j = 0; j < 3; ++j) {
      cut.v[j] = tri_[3 * slot + j];
      cut.d[j] = paddedDistance(&vert_[3 * static_cast<std::size_t>(cut.v[j])], plane);
      cut.s[j] = static_cast<std::int8_t>(planeSide(cut.d[j]));
    }
  }
}

const std::uint64_t* SliceIndex::sortCuts(Workspace& ws, int keyBits) {
  std::uint64_t* order = ws.order_.data();
  const std::size_t n = ws.cutCount;
  if (n < 256) {
    std::sort(order, order + n);
    return order;
  }
  if (ws.orderTmp_.size() < n) ws.orderTmp_.resize(ws.order_.size());
  return radixSortBits(order, ws.orderTmp_.data(), n, 32, keyBits);
}

bool SliceIndex::extract(const float center[3], const float normal[3], Workspace& ws,
                         std::vector<float>& points, std::vector<std::int32_t>& edges) const {
  if (!built_) return false;
  // A bound on |p - c| . |n| over the mesh: the float distances, and the float box tests, are
  // within a few units of 2^-24 of it from the exact values, so a margin of 8e-6 of it (plus the
  // tolerance) keeps every triangle that the exact classification could see touching the plane.
  double bound = 0;
  for (int k = 0; k < 3; ++k) {
    if (!std::isfinite(center[k]) || !std::isfinite(normal[k])) return false;
    double reach = static_cast<double>(maxAbs_[k]) + std::fabs(center[k]);
    if (reach > kOverflowGuard) return false;
    bound += std::fabs(static_cast<double>(normal[k])) * reach;
  }
  if (bound > kOverflowGuard) return false;
  const double margin = 1e-7 * (1 + 1e-6) + 8e-6 * bound + 1e-30;

  collectLeaves(center, normal, margin, ws);
  const std::size_t reach = ws.leaves_.size() * kLeafSize;
  if (nTris_ >= kScanFallbackMinTris &&
      reach > static_cast<std::size_t>(nTris_ / kScanShareDivisor))
    return false;
  classifyCandidates(center, normal, ws);
  int keyBits = 1;
  while (keyBits < 31 && (std::int64_t{1} << keyBits) < nTris_) ++keyBits;
  loadCuts(center, normal, sortCuts(ws, keyBits), ws);
  Workspace::Cut* const cuts = ws.cuts_.data();
  Workspace::Cut* const cutsEnd = cuts + ws.cutCount;

  points.clear();
  edges.clear();
  ws.resetTable(ws.cutCount + 16);

  // First pass: one point per distinct crossing edge, numbered in order of first encounter over
  // the triangles in index order; the corner order of the first triangle orients the formula.
  std::int32_t n = 0;
  for (Workspace::Cut* cp = cuts; cp != cutsEnd; ++cp) {
    Workspace::Cut& c = *cp;
    for (int k = 0; k < 3; ++k) {
      const int k1 = k == 2 ? 0 : k + 1;
      if (c.s[k] * c.s[k1] != -1) continue;
      std::int32_t id = ws.findOrAdd(edgeKey(c.v[k], c.v[k1]), n);
      if (id == n) {
        const float* A = &vert_[3 * static_cast<std::size_t>(c.v[k])];
        const float* B = &vert_[3 * static_cast<std::size_t>(c.v[k1])];
        const float dA = c.d[k], dB = c.d[k1];
        const float wA = -dB / (dA - dB);
        const float wB = dA / (dA - dB);
        for (int j = 0; j < 3; ++j) points.push_back(wA * A[j] + wB * B[j]);
        ++n;
      }
      c.pt[k] = id;
    }
  }

  auto emitVertex = [&](std::int32_t v) {
    const auto next = static_cast<std::int32_t>(points.size() / 3);
    std::int32_t id = ws.findOrAdd(vertexKey(v), next);
    if (id == next) {
      const float* p = &vert_[3 * static_cast<std::size_t>(v)];
      points.insert(points.end(), p, p + 3);
    }
    return id;
  };

  // Second pass: at most one segment per triangle, as the full scan makes it.
  for (const Workspace::Cut* cp = cuts; cp != cutsEnd; ++cp) {
    const Workspace::Cut& c = *cp;
    const int s0 = c.s[0], s1 = c.s[1], s2 = c.s[2];
    const int z = (s0 == 0) + (s1 == 0) + (s2 == 0);
    if (z == 0) {
      for (int k = 0; k < 3; ++k)
        if (c.s[k] * c.s[k == 2 ? 0 : k + 1] == -1) edges.push_back(c.pt[k]);
    } else if (z == 1) {
      const int sum = s0 + s1 + s2;
      if (sum == 2 || sum == -2) continue;  // touches the plane at one vertex only
      const int k = s0 == 0 ? 0 : (s1 == 0 ? 1 : 2);
      edges.push_back(emitVertex(c.v[k]));
      edges.push_back(c.pt[(k + 1) % 3]);  // the edge opposite corner k
    } else {  // z == 2: the edge opposite the off-plane vertex lies in the plane
      const int k = s0 != 0 ? 0 : (s1 != 0 ? 1 : 2);
      const std::int32_t a = c.v[(k + 1) % 3], b = c.v[(k + 2) % 3];
      if (ws.findOrAdd(edgeKey(a, b), n) != n) continue;  // a neighbour emitted it already
      ++n;
      edges.push_back(emitVertex(a));
      edges.push_back(emitVertex(b));
    }
  }
  return true;
}

}  // namespace planecut
