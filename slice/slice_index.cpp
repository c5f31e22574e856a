#include "slice/slice_index.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#if defined(__linux__)
#include <sys/mman.h>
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

// Stable least-significant-digit radix sort of 64-bit keys by bits [lowBit, lowBit + bits).
template <class Vec>
void radixSortBits(Vec& keys, Vec& tmp, int lowBit, int bits) {
  constexpr int kDigit = 11;
  std::vector<std::size_t> count(std::size_t{1} << kDigit);
  tmp.resize(keys.size());
  for (int shift = lowBit; shift < lowBit + bits; shift += kDigit) {
    const int width = std::min(kDigit, lowBit + bits - shift);
    const std::uint64_t mask = (std::uint64_t{1} << width) - 1;
    std::fill(count.begin(), count.begin() + (std::ptrdiff_t{1} << width), 0);
    for (std::uint64_t k : keys) ++count[(k >> shift) & mask];
    std::size_t sum = 0;
    for (std::size_t d = 0; d <= mask; ++d) {
      std::size_t c = count[d];
      count[d] = sum;
      sum += c;
    }
    for (std::uint64_t k : keys) tmp[count[(k >> shift) & mask]++] = k;
    keys.swap(tmp);
  }
}

std::uint64_t edgeKey(std::int32_t a, std::int32_t b) {
  if (a > b) std::swap(a, b);
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(a)) << 32) |
         static_cast<std::uint32_t>(b);
}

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
  for (std::size_t i = 0; i < nCorners; ++i)
    if (tris[i] < 0 || tris[i] >= nVerts) return false;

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
  double scale[3];
  for (int k = 0; k < 3; ++k) {
    if (lo[k] > hi[k]) lo[k] = hi[k] = 0.0f;  // no finite vertex at all
    maxAbs_[k] = std::max(std::fabs(lo[k]), std::fabs(hi[k]));
    double ext = static_cast<double>(hi[k]) - lo[k];
    scale[k] = ext > 0 ? 1024.0 / ext : 0.0;
  }

  // Order the triangles along a Morton curve through their centroids. A triangle with a
  // non-finite corner gets the code 2^30, after every real code: it has no box and every plane
  // tests it. Ties keep the triangle order, so the index is the same on every build.
  const std::uint64_t kIrregular = std::uint64_t{1} << 30;
  LargeArray<std::uint64_t> keys(static_cast<std::size_t>(nTris));
  for (int t = 0; t < nTris; ++t) {
    const std::int32_t* c = tris + 3 * static_cast<std::size_t>(t);
    double centroid[3] = {0, 0, 0};
    bool finite = true;
    for (int j = 0; j < 3; ++j) {
      const float* p = verts + 3 * static_cast<std::size_t>(c[j]);
      for (int k = 0; k < 3; ++k) {
        finite = finite && std::isfinite(p[k]);
        centroid[k] += p[k];
      }
    }
    std::uint64_t code = kIrregular;
    if (finite) {
      std::uint32_t q[3];
      for (int k = 0; k < 3; ++k) {
        double x = (centroid[k] / 3.0 - lo[k]) * scale[k];
        q[k] = static_cast<std::uint32_t>(std::clamp(x, 0.0, 1023.0));
      }
      code = spreadBits(q[0]) | (spreadBits(q[1]) << 1) | (spreadBits(q[2]) << 2);
    }
    keys[static_cast<std::size_t>(t)] = (code << 32) | static_cast<std::uint32_t>(t);
  }
  {
    LargeArray<std::uint64_t> tmp;
    radixSortBits(keys, tmp, 32, 31);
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
  vert_.resize(3 * static_cast<std::size_t>(nLocal));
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
    for (int k = 0; k < 3; ++k) {
      b[k] = std::numeric_limits<float>::infinity();
      b[3 + k] = -std::numeric_limits<float>::infinity();
    }
    const std::int32_t end = std::min(nRegular_, (j + 1) * kLeafSize);
    for (std::int32_t i = j * kLeafSize; i < end; ++i) {
      for (int c = 0; c < 3; ++c) {
        const float* p = &vert_[3 * static_cast<std::size_t>(tri_[3 * static_cast<std::size_t>(i) + c])];
        for (int k = 0; k < 3; ++k) {
          b[k] = std::min(b[k], p[k]);
          b[3 + k] = std::max(b[3 + k], p[k]);
        }
      }
    }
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
  ws.leaves_.clear();
  if (levelCount_.empty()) return;
  double n[3], cn = 0;
  int lowSel[3], highSel[3];
  for (int k = 0; k < 3; ++k) {
    n[k] = normal[k];
    cn += n[k] * static_cast<double>(center[k]);
    lowSel[k] = normal[k] >= 0 ? k : 3 + k;
    highSel[k] = normal[k] >= 0 ? 3 + k : k;
  }
  const double below = cn + margin;  // a box is hit when its lowest distance is below this
  const double above = cn - margin;  // and its highest distance above this
  auto hit = [&](const float* b) {
    double dLow = n[0] * b[lowSel[0]] + n[1] * b[lowSel[1]] + n[2] * b[lowSel[2]];
    double dHigh = n[0] * b[highSel[0]] + n[1] * b[highSel[1]] + n[2] * b[highSel[2]];
    return dLow <= below && dHigh >= above;
  };

  auto& stack = ws.stack_;
  stack.clear();
  const int top = static_cast<int>(levelCount_.size()) - 1;
  if (!hit(&boxes_[6 * levelStart_[static_cast<std::size_t>(top)]])) return;
  stack.push_back(top);
  stack.push_back(0);
  while (!stack.empty()) {
    std::int32_t i = stack.back();
    stack.pop_back();
    int l = stack.back();
    stack.pop_back();
    if (l == 0) {
      ws.leaves_.push_back(i);
      continue;
    }
    const std::size_t cl = static_cast<std::size_t>(l - 1);
    const float* b = &boxes_[6 * levelStart_[cl]];
    // Right child first on the stack so that leaves come out in curve order.
    for (std::int32_t c = std::min(2 * i + 1, levelCount_[cl] - 1); c >= 2 * i; --c) {
      if (hit(b + 6 * static_cast<std::size_t>(c))) {
        stack.push_back(l - 1);
        stack.push_back(c);
      }
    }
  }
}

void SliceIndex::classifyCandidates(const float center[3], const float normal[3],
                                    Workspace& ws) const {
  ws.cuts_.clear();
  ws.order_.clear();
  std::size_t candidates = 0;
  auto test = [&](std::int32_t slot) {
    const std::int32_t* c = &tri_[3 * static_cast<std::size_t>(slot)];
    Workspace::Cut cut;
    for (int j = 0; j < 3; ++j) {
      cut.v[j] = c[j];
      cut.d[j] = planeDistance(&vert_[3 * static_cast<std::size_t>(c[j])], center, normal);
      cut.s[j] = static_cast<std::int8_t>(planeSide(cut.d[j]));
    }
    if (cut.s[0] == cut.s[1] && cut.s[1] == cut.s[2]) return;
    ws.order_.push_back((static_cast<std::uint64_t>(triId_[static_cast<std::size_t>(slot)]) << 32) |
                        static_cast<std::uint32_t>(ws.cuts_.size()));
    ws.cuts_.push_back(cut);
  };
  for (std::int32_t leaf : ws.leaves_) {
    const std::int32_t end = std::min(nRegular_, (leaf + 1) * kLeafSize);
    for (std::int32_t i = leaf * kLeafSize; i < end; ++i) test(i);
    candidates += static_cast<std::size_t>(end - leaf * kLeafSize);
  }
  for (std::int32_t i = nRegular_; i < nTris_; ++i) test(i);
  ws.candidateCount = candidates + static_cast<std::size_t>(nTris_ - nRegular_);
  ws.cutCount = ws.cuts_.size();
}

void SliceIndex::sortCuts(Workspace& ws, int keyBits) {
  if (ws.order_.size() < 256) {
    std::sort(ws.order_.begin(), ws.order_.end());
  } else {
    radixSortBits(ws.order_, ws.orderTmp_, 32, keyBits);
  }
}

bool SliceIndex::extract(const float center[3], const float normal[3], Workspace& ws,
                         std::vector<float>& points, std::vector<std::int32_t>& edges) const {
  if (!built_) return false;
  // A bound on |p - c| . |n| over the mesh: the float distances are within a few units of
  // 2^-24 of it from the exact ones, so a margin of 4e-6 of it (plus the tolerance) keeps every
  // triangle that the exact classification could see touching the plane.
  double bound = 0;
  for (int k = 0; k < 3; ++k) {
    if (!std::isfinite(center[k]) || !std::isfinite(normal[k])) return false;
    double reach = static_cast<double>(maxAbs_[k]) + std::fabs(center[k]);
    if (reach > kOverflowGuard) return false;
    bound += std::fabs(static_cast<double>(normal[k])) * reach;
  }
  if (bound > kOverflowGuard) return false;
  const double margin = 1e-7 * (1 + 1e-6) + 4e-6 * bound + 1e-30;

  collectLeaves(center, normal, margin, ws);
  const std::size_t reach = ws.leaves_.size() * kLeafSize;
  if (nTris_ >= kScanFallbackMinTris && reach > static_cast<std::size_t>(nTris_ / kScanShareDivisor))
    return false;
  classifyCandidates(center, normal, ws);
  int keyBits = 1;
  while (keyBits < 31 && (std::int64_t{1} << keyBits) < nTris_) ++keyBits;
  sortCuts(ws, keyBits);

  points.clear();
  edges.clear();
  auto& cuts = ws.cuts_;
  ws.resetTable(cuts.size() + 16);

  // First pass: one point per distinct crossing edge, numbered in order of first encounter over
  // the triangles in index order; the corner order of the first triangle orients the formula.
  std::int32_t n = 0;
  for (std::uint64_t o : ws.order_) {
    Workspace::Cut& c = cuts[o & 0xFFFFFFFFu];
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
  for (std::uint64_t o : ws.order_) {
    const Workspace::Cut& c = cuts[o & 0xFFFFFFFFu];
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
