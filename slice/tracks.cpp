#include "slice/tracks.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <unordered_set>


namespace planecut {

namespace {

// A cut face's record: face << 32 | node, and this bit for a face with an edge in the plane.
constexpr std::uint64_t kInPlaneFlag = std::uint64_t{1} << 31;
constexpr std::uint64_t kNodeMask = kInPlaneFlag - 1;

// A plane this far (along the unit normal) behind the one before it is out of order; closer,
// it is taken for the same height rounded apart.
constexpr double kBehind = 1e-6;

// Normals that differ by more than this (as unit vectors) are not one direction. Two float
// roundings of one normal differ by some 1e-7.
constexpr double kParallel = 1e-6;

std::uint64_t edgeKey(std::int32_t a, std::int32_t b) {
  if (a > b) std::swap(a, b);
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(a)) << 32) |
         static_cast<std::uint32_t>(b);
}


// Stable radix sort of keys by their upper 32 bits; returns the buffer holding the result.
// passes: 11-bit digits of the upper half that can be non-zero.
std::uint64_t* sortByUpperHalf(std::uint64_t* keys, std::uint64_t* tmp, std::size_t n, int passes,
                               std::vector<std::size_t>& count) {
  constexpr int kDigit = 11;
  constexpr std::size_t kBuckets = std::size_t{1} << kDigit;
  count.assign(static_cast<std::size_t>(passes) * kBuckets, 0);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint64_t k = keys[i] >> 32;
    for (int d = 0; d < passes; ++d)
      ++count[d * kBuckets + ((k >> (kDigit * d)) & (kBuckets - 1))];
  }
  for (int d = 0; d < passes; ++d) {
    std::size_t* c = &count[d * kBuckets];
    std::size_t sum = 0;
    for (std::size_t b = 0; b < kBuckets; ++b) {
      const std::size_t here = c[b];
      c[b] = sum;
      sum += here;
    }
    const int shift = 32 + kDigit * d;
    for (std::size_t i = 0; i < n; ++i) tmp[c[(keys[i] >> shift) & (kBuckets - 1)]++] = keys[i];
    std::swap(keys, tmp);
  }
  return keys;
}

// The sides of a triangle's corners as the slicer sees them: whether the plane cuts a contour
// edge out of it (a triangle touching the plane at one corner gives none; one with an edge in
// the plane gives that edge, once for all triangles sharing it).
bool cutsEdge(const int s[3]) {
  if (s[0] == s[1] && s[1] == s[2]) return false;
  const int z = (s[0] == 0) + (s[1] == 0) + (s[2] == 0);
  const int sum = s[0] + s[1] + s[2];
  return !(z == 1 && (sum == 2 || sum == -2));
}

// What a slab makes of a face, from the sides of its corners (4 bits each: (low side + 1) << 2
// | (high side + 1), corner i at bit 4 i).
constexpr unsigned kFaceOutside = 1;      // all corners beyond one side of the slab
constexpr unsigned kFaceInside = 2;       // << i: corner i lies in the slab (or on a plane)
constexpr unsigned kFaceCutsLow = 128;    // the lower plane cuts a contour edge out of it
constexpr unsigned kFaceInLow = 256;      // ... lying in that plane
constexpr unsigned kFaceCutsHigh = 512;
constexpr unsigned kFaceInHigh = 1024;

const std::uint16_t* faceKinds() {
  static const std::vector<std::uint16_t> kinds = [] {
    std::vector<std::uint16_t> t(4096, 0);
    for (unsigned key = 0; key < 4096; ++key) {
      int low[3], high[3], cls[3];
      bool valid = true;
      for (int i = 0; i < 3; ++i) {
        const unsigned code = (key >> (4 * i)) & 15u;
        low[i] = static_cast<int>(code >> 2) - 1;
        high[i] = static_cast<int>(code & 3u) - 1;
        valid = valid && low[i] <= 1 && high[i] <= 1;
        // 0: beyond both planes on their negative side, 2: on their positive side, 1: between
        // them or on one of them. The same either way round the planes lie.
        cls[i] = (low[i] == -1 && high[i] == -1) ? 0 : ((low[i] == 1 && high[i] == 1) ? 2 : 1);
      }
      if (!valid) continue;
      unsigned kind = 0;
      if (cls[0] == cls[1] && cls[1] == cls[2] && cls[0] != 1) kind |= kFaceOutside;
      for (int i = 0; i < 3; ++i)
        if (cls[i] == 1) kind |= kFaceInside << i;
      auto inPlane = [](const int* s) { return (s[0] == 0) + (s[1] == 0) + (s[2] == 0) == 2; };
      if (cutsEdge(low)) kind |= kFaceCutsLow | (inPlane(low) ? kFaceInLow : 0);
      if (cutsEdge(high)) kind |= kFaceCutsHigh | (inPlane(high) ? kFaceInHigh : 0);
      t[key] = static_cast<std::uint16_t>(kind);
    }
    return t;
  }();
  return kinds.data();
}

}  // namespace

const char* trackEventName(TrackEventKind kind) {
  switch (kind) {
    case TrackEventKind::Birth:
      return "birth";
    case TrackEventKind::Death:
      return "death";
    case TrackEventKind::Split:
      return "split";
    case TrackEventKind::Merge:
      return "merge";
  }
  return "birth";
}

void TrackBuilder::begin(const float* verts, int nVerts, const std::int32_t* tris, int nTris,
                         std::shared_ptr<const SliceIndex> index) {
  index_ = std::move(index);
  verts_ = verts;
  tris_ = tris;
  nVerts_ = std::max(0, nVerts);
  nTris_ = std::max(0, nTris);
  planes_ = 0;
  nextTrack_ = 1;
  sign_ = 1;
  error_.clear();
  previous_ = Plane();
  current_ = Plane();
  events_.clear();
  vertexState_.clear();
  slotHeights_.clear();
}

bool TrackBuilder::checkFrame(const float center[3], const float normal[3]) {
  double n[3], len2 = 0;
  bool finite = true;
  for (int k = 0; k < 3; ++k) {
    n[k] = normal[k];
    len2 += n[k] * n[k];
    finite = finite && std::isfinite(center[k]) && std::isfinite(normal[k]);
  }
  const double len = std::sqrt(len2);
  const std::string name = "plane " + std::to_string(planes_ + 1);
  if (!finite || !(len > 0) || !std::isfinite(len)) {
    error_ = name + " has no usable frame";
    return false;
  }
  for (double& v : n) v /= len;
  if (planes_ == 0) {
    for (int k = 0; k < 3; ++k) axis_[k] = n[k];
  } else {
    const double d = std::sqrt((n[0] - axis_[0]) * (n[0] - axis_[0]) +
                               (n[1] - axis_[1]) * (n[1] - axis_[1]) +
                               (n[2] - axis_[2]) * (n[2] - axis_[2]));
    if (!(d <= kParallel)) {
      char buf[200];
      std::snprintf(buf, sizeof buf,
                    " is not parallel to plane 1 (normal (%g, %g, %g) against (%g, %g, %g)); "
                    "tracks follow the loops along one direction",
                    n[0], n[1], n[2], axis_[0], axis_[1], axis_[2]);
      error_ = name + buf;
      return false;
    }
  }
  for (int k = 0; k < 3; ++k) {
    current_.center[k] = center[k];
    current_.normal[k] = normal[k];
  }
  current_.height = center[0] * axis_[0] + center[1] * axis_[1] + center[2] * axis_[2];
  return true;
}

void TrackBuilder::takeLoops(const std::vector<std::int32_t>& edges, const ContourLoops& loops,
                             Plane& p) {
  const std::size_t nLoops = loops.loops.size();
  p.loops.assign(nLoops, TrackedLoop());
  for (std::size_t i = 0; i < nLoops; ++i) {
    const ContourLoop& L = loops.loops[i];
    TrackedLoop& t = p.loops[i];
    t.loop = static_cast<int>(i + 1);
    t.open = !L.closed;
    t.hole = L.closed && L.depth % 2 != 0;
    t.area = t.open ? 0.0 : (t.hole ? std::fabs(L.area) : L.area);
  }
  // A region's area is its outer loop's less the holes directly inside it (their areas are
  // negative).
  for (std::size_t i = 0; i < nLoops; ++i) {
    const ContourLoop& L = loops.loops[i];
    if (L.closed && L.depth % 2 != 0 && L.parent >= 0 &&
        static_cast<std::size_t>(L.parent) < nLoops)
      p.loops[static_cast<std::size_t>(L.parent)].area += L.area;
  }

  // Which loop each contour edge belongs to. Loops that share a point (chains that end at a
  // junction) touch on the surface, and so do the loops at the two ends of one edge.
  std::int32_t maxPoint = -1;
  for (std::int32_t v : loops.points) maxPoint = std::max(maxPoint, v);
  for (std::int32_t v : edges) maxPoint = std::max(maxPoint, v);
  std::vector<std::int32_t>& loopOf = loopOf_;
  loopOf.assign(static_cast<std::size_t>(maxPoint + 1), -1);
  p.touching.clear();
  for (std::size_t i = 0; i < nLoops; ++i) {
    const ContourLoop& L = loops.loops[i];
    for (std::size_t j = 0; j < L.count; ++j) {
      const std::int32_t v = loops.points[L.first + j];
      if (v < 0) continue;
      std::int32_t& l = loopOf[static_cast<std::size_t>(v)];
      if (l < 0)
        l = static_cast<std::int32_t>(i);
      else if (l != static_cast<std::int32_t>(i))
        p.touching.emplace_back(l, static_cast<int>(i));
    }
  }
  const std::size_t nEdges = edges.size() / 2;
  p.edgeLoop.assign(nEdges, -1);
  for (std::size_t e = 0; e < nEdges; ++e) {
    const std::int32_t a = edges[2 * e], b = edges[2 * e + 1];
    const std::int32_t la = a >= 0 ? loopOf[static_cast<std::size_t>(a)] : -1;
    const std::int32_t lb = b >= 0 ? loopOf[static_cast<std::size_t>(b)] : -1;
    p.edgeLoop[e] = la >= 0 ? la : lb;
    if (la >= 0 && lb >= 0 && la != lb) p.touching.emplace_back(la, lb);
  }
}

// The slicing index gives each slab its triangles, in curve order with the vertices of
// nearby triangles near each other in memory; a mesh too small to have one gets its own.
bool TrackBuilder::prepareIndex() {
  if (!index_ || !index_->built()) {
    auto own = std::make_shared<SliceIndex>();
    if (!own->build(nVerts_, verts_, nTris_, tris_)) {
      error_ = "the mesh has triangles that name vertices it does not have";
      return false;
    }
    index_ = std::move(own);
  }
  vertexState_.assign(static_cast<std::size_t>(index_->localVertexCount()), 0);
  slab_ = 0;
  for (int k = 0; k < 3; ++k) maxAbs_[k] = index_->maxAbs(k);
  const SliceIndex& index = *index_;
  const auto slots = static_cast<std::size_t>(index.triangleCount());
  slotHeights_.resize(2 * slots);
  for (std::size_t s = 0; s < slots; ++s) {
    const std::int32_t* c = index.slotCorners(static_cast<std::int32_t>(s));
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (int i = 0; i < 3; ++i) {
      const float* p = index.localVertex(c[i]);
      const double h = axis_[0] * p[0] + axis_[1] * p[1] + axis_[2] * p[2];
      lo = std::min(lo, h);
      hi = std::max(hi, h);
    }
    // Non-finite corners: such a triangle is never turned away here.
    if (!(lo >= -std::numeric_limits<double>::max() && hi <= std::numeric_limits<double>::max())) {
      lo = -std::numeric_limits<double>::infinity();
      hi = std::numeric_limits<double>::infinity();
    }
    float flo = static_cast<float>(lo), fhi = static_cast<float>(hi);
    if (flo > lo) flo = std::nextafter(flo, -std::numeric_limits<float>::infinity());
    if (fhi < hi) fhi = std::nextafter(fhi, std::numeric_limits<float>::infinity());
    slotHeights_[2 * s] = flo;
    slotHeights_[2 * s + 1] = fhi;
  }
  return true;
}

std::int32_t TrackBuilder::find(std::int32_t x) {
  while (parent_[static_cast<std::size_t>(x)] != x) {
    std::int32_t& p = parent_[static_cast<std::size_t>(x)];
    p = parent_[static_cast<std::size_t>(p)];
    x = p;
  }
  return x;
}

void TrackBuilder::unite(std::int32_t a, std::int32_t b) {
  a = find(a);
  b = find(b);
  if (a != b) parent_[static_cast<std::size_t>(std::max(a, b))] = std::min(a, b);
}

// The pieces of the surface within the slab between the previous plane and the current one,
// and the loops of both planes in them.
bool TrackBuilder::linkSlab(std::size_t edgeCount) {
  const float* cLow = previous_.center;
  const float* nLow = previous_.normal;
  const float* cHigh = current_.center;
  const float* nHigh = current_.normal;

  // The slab's triangles from the index, in units of the lower plane's normal. The slicer's
  // distances are float roundings of (p - c) . n, a few units of 2^-24 of (|p| + |c|) |n|, and
  // within 1e-7 of a plane a vertex lies on it; normals that differ within kParallel tilt the
  // distances by as much of the reach.
  double bound = 0, lo = 0, hi = 0;
  for (int k = 0; k < 3; ++k) {
    const double c = std::max(std::fabs(cLow[k]), std::fabs(cHigh[k]));
    bound += std::fabs(static_cast<double>(nLow[k])) * (maxAbs_[k] + c);
    lo += static_cast<double>(nLow[k]) * cLow[k];
    hi += static_cast<double>(nLow[k]) * cHigh[k];
  }
  double nlen = 0;
  for (int k = 0; k < 3; ++k) nlen += static_cast<double>(nLow[k]) * nLow[k];
  nlen = std::sqrt(nlen);
  const double margin = 2e-7 + 8e-6 * bound + 2 * kParallel * bound * (1 + nlen) + 1e-30;
  index_->slabLeaves(nLow, lo, hi, margin, workspace_, leaves_);

  // Nodes: the corners inside the slab and a face with none of its own; each face joins
  // those it has, and the loops of both planes join the faces that cut their contour edges.
  parent_.clear();
  // Stamps of the per-vertex records: 28 bits.
  if (++slab_ >= (1u << 28)) {
    std::fill(vertexState_.begin(), vertexState_.end(), 0);
    slab_ = 1;
  }
  cutLower_.clear();
  cutUpper_.clear();
  const SliceIndex& index = *index_;
  // The slab along the unit axis, widened by the margin above in those units and by the tilt
  // of either plane's normal from the axis over the reach of the mesh: a triangle beyond it
  // has all its corners on one side of both planes.
  double reach = 0, aLow = 0, aHigh = 0, width = 0;
  for (int k = 0; k < 3; ++k) {
    reach += maxAbs_[k] + std::max(std::fabs(cLow[k]), std::fabs(cHigh[k]));
    aLow += axis_[k] * cLow[k];
    aHigh += axis_[k] * cHigh[k];
  }
  for (const float* n : {nLow, nHigh}) {
    double len = 0, b = 0;
    for (int k = 0; k < 3; ++k) {
      len += static_cast<double>(n[k]) * n[k];
      b += std::fabs(static_cast<double>(n[k])) *
           (maxAbs_[k] + std::max(std::fabs(cLow[k]), std::fabs(cHigh[k])));
    }
    len = std::sqrt(len);
    width = std::max(width, (2e-7 + 8e-6 * b) / len);
  }
  width += 4 * kParallel * reach + 1e-30;
  const double below = std::min(aLow, aHigh) - width, above = std::max(aLow, aHigh) + width;
  const float* heights = slotHeights_.data();
  const std::uint16_t* kinds = faceKinds();
  std::uint64_t* state = vertexState_.data();
  const std::uint64_t slab = slab_;
  constexpr std::uint64_t kNoNode = 0xFFFFFFFFu;
  auto faces = [&](std::int32_t first, std::int32_t end) {
    for (std::int32_t slot = first; slot < end; ++slot) {
      const float* h = heights + 2 * static_cast<std::size_t>(slot);
      if (h[1] < below || h[0] > above) continue;
      const std::int32_t* c = index.slotCorners(slot);
      unsigned key = 0;
      for (int i = 0; i < 3; ++i) {
        // Each vertex's sides once per slab: nearby triangles share their vertices.
        std::uint64_t& known = state[static_cast<std::size_t>(c[i])];
        if ((known >> 36) != slab) {
          const float* p = index.localVertex(c[i]);
          const int lowSide = planeSide(planeDistance(p, cLow, nLow));
          const int highSide = planeSide(planeDistance(p, cHigh, nHigh));
          known = (slab << 36) |
                  static_cast<std::uint64_t>((lowSide + 1) << 2 | (highSide + 1)) << 32 | kNoNode;
        }
        key |= static_cast<unsigned>((known >> 32) & 15u) << (4 * i);
      }
      const unsigned kind = kinds[key];
      if (kind & kFaceOutside) continue;
      std::int32_t node = -1;
      auto join = [&](std::int32_t n) {
        if (node < 0)
          node = n;
        else
          unite(node, n);
      };
      for (int i = 0; i < 3; ++i) {
        if (!(kind & (kFaceInside << i))) continue;
        std::uint64_t& entry = state[static_cast<std::size_t>(c[i])];
        if ((entry & kNoNode) != kNoNode) {
          join(static_cast<std::int32_t>(entry & kNoNode));
        } else {
          const auto n = static_cast<std::int32_t>(parent_.size());
          parent_.push_back(n);
          entry = (entry & ~kNoNode) | static_cast<std::uint32_t>(n);
          join(n);
        }
      }
      // An edge that crosses the slab whole joins its two faces through the loops: both cut
      // their contour edges at its point on each plane. A face with no corner in the slab is
      // joined by those alone.
      if (node < 0) {
        node = static_cast<std::int32_t>(parent_.size());
        parent_.push_back(node);
      }
      // The face, its node, and whether it has an edge lying in that plane (which the slicer
      // takes once, for the first face that has it).
      if (kind & (kFaceCutsLow | kFaceCutsHigh)) {
        const std::uint64_t rec = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(slot))
                                   << 32) |
                                  static_cast<std::uint32_t>(node);
        if (kind & kFaceCutsLow) cutLower_.push_back(rec | (kind & kFaceInLow ? kInPlaneFlag : 0));
        if (kind & kFaceCutsHigh)
          cutUpper_.push_back(rec | (kind & kFaceInHigh ? kInPlaneFlag : 0));
      }
    }
  };
  const std::int32_t regular = index.regularSlots();
  // A slab's leaves lie all over the mesh and its faces wait mostly for memory: the slots of
  // the leaves a few ahead are fetched early, and then the records of their corners.
  constexpr std::size_t kSlotsAhead = 8, kCornersAhead = 4;
  const std::size_t nLeaves = leaves_.size();
  auto fetchSlots = [&](std::size_t i) {
    if (i >= nLeaves) return;
    const std::int32_t first = leaves_[i] * SliceIndex::kLeafSize;
    __builtin_prefetch(heights + 2 * static_cast<std::size_t>(first));
    const std::int32_t* c = index.slotCorners(first);
    __builtin_prefetch(c);
    __builtin_prefetch(c + 16);
  };
  auto fetchCorners = [&](std::size_t i) {
    if (i >= nLeaves) return;
    const std::int32_t first = leaves_[i] * SliceIndex::kLeafSize;
    const std::int32_t* c = index.slotCorners(first);
    // The last leaf may hold fewer slots.
    const int corners = 3 * (std::min(regular, first + SliceIndex::kLeafSize) - first);
    for (int k = 0; k < corners; k += 5) {
      __builtin_prefetch(&state[static_cast<std::size_t>(c[k])]);
      __builtin_prefetch(index.localVertex(c[k]));
    }
  };
  for (std::size_t i = 0; i < kSlotsAhead; ++i) fetchSlots(i);
  for (std::size_t i = 0; i < kCornersAhead; ++i) fetchCorners(i);
  for (std::size_t i = 0; i < nLeaves; ++i) {
    fetchSlots(i + kSlotsAhead);
    fetchCorners(i + kCornersAhead);
    const std::int32_t first = leaves_[i] * SliceIndex::kLeafSize;
    faces(first, std::min(regular, first + SliceIndex::kLeafSize));
  }
  faces(regular, index.triangleCount());
  // The first plane's emitters come from this first slab; later planes keep theirs from the
  // slab below.
  if (planes_ == 1 && !findEmitters(firstEdgeCount_, true)) return false;
  return findEmitters(edgeCount, false);
}

// The faces that cut the plane's contour edges: the slicer makes at most one edge per
// triangle, in increasing triangle number, and an edge lying in the plane once, for the first
// triangle that has it. The cut faces come in slot order; they are put in triangle order to
// number their edges and kept in slot order, which is the order the next slab meets them in.
bool TrackBuilder::findEmitters(std::size_t edgeCount, bool lower) {
  Plane& p = lower ? previous_ : current_;
  const std::vector<std::uint64_t>& cut = lower ? cutLower_ : cutUpper_;
  const std::size_t n = cut.size();
  sortKeys_.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const auto slot = static_cast<std::int32_t>(cut[i] >> 32);
    sortKeys_[i] =
        (static_cast<std::uint64_t>(static_cast<std::uint32_t>(index_->slotTriangle(slot)))
         << 32) |
        i;
  }
  const std::uint64_t* sorted = sortKeys_.data();
  if (n < 256) {
    std::sort(sortKeys_.begin(), sortKeys_.end());
  } else {
    sortTmp_.resize(n);
    int bits = 1;
    while (bits < 32 && (std::uint64_t{1} << bits) < static_cast<std::uint64_t>(nTris_)) ++bits;
    sorted = sortByUpperHalf(sortKeys_.data(), sortTmp_.data(), n, (bits + 10) / 11, count_);
  }
  edgeOfCut_.assign(n, -1);
  inPlaneSeen_.clear();
  std::int32_t edges = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t i = sorted[k] & 0xFFFFFFFFu;
    if (cut[i] & kInPlaneFlag) {
      const auto f = static_cast<std::size_t>(sorted[k] >> 32);
      const std::int32_t* c = tris_ + 3 * f;
      int s[3];
      for (int j = 0; j < 3; ++j)
        s[j] = planeSide(planeDistance(verts_ + 3 * static_cast<std::size_t>(c[j]), p.center,
                                       p.normal));
      const int j = s[0] != 0 ? 0 : (s[1] != 0 ? 1 : 2);
      const std::uint64_t key = edgeKey(c[(j + 1) % 3], c[(j + 2) % 3]);
      if (!inPlaneSeen_.insert(key).second) continue;
    }
    edgeOfCut_[i] = edges++;
  }
  if (static_cast<std::size_t>(edges) != edgeCount) {
    error_ = "the contour of plane " + std::to_string(lower ? planes_ : planes_ + 1) +
             " was not cut from this mesh with this plane (" + std::to_string(edgeCount) +
             " edges, the mesh gives " + std::to_string(edges) + ")";
    return false;
  }
  p.emitters.clear();
  for (std::size_t i = 0; i < n; ++i)
    if (edgeOfCut_[i] >= 0)
      p.emitters.emplace_back(static_cast<std::int32_t>(cut[i] >> 32), edgeOfCut_[i]);
  return true;
}

bool TrackBuilder::addPlane(const float center[3], const float normal[3],
                            const std::vector<std::int32_t>& edges, const ContourLoops& loops) {
  events_.clear();
  if (!error_.empty()) return false;
  std::swap(previous_, current_);
  current_ = Plane();
  if (!checkFrame(center, normal)) {
    std::swap(previous_, current_);
    return false;
  }
  takeLoops(edges, loops, current_);

  if (planes_ == 0) {
    for (TrackedLoop& t : current_.loops) {
      t.track = nextTrack_++;
      TrackEvent e;
      e.plane = 1;
      e.kind = TrackEventKind::Birth;
      e.to.push_back(t.track);
      events_.push_back(std::move(e));
    }
    firstEdgeCount_ = edges.size() / 2;
    ++planes_;
    return true;
  }
  if (planes_ == 1) {
    sign_ = current_.height >= previous_.height ? 1 : -1;
    if (!prepareIndex()) return false;
  } else if (sign_ * (current_.height - previous_.height) < -kBehind) {
    error_ = "plane " + std::to_string(planes_ + 1) + " lies back along the normal from plane " +
             std::to_string(planes_) + "; tracks need the planes in order";
    return false;
  }
  if (!linkSlab(edges.size() / 2)) return false;

  // Loop nodes after the mesh nodes: the previous plane's, then the current one's.
  const auto nLow = static_cast<std::int32_t>(previous_.loops.size());
  const auto nHigh = static_cast<std::int32_t>(current_.loops.size());
  const auto lowBase = static_cast<std::int32_t>(parent_.size());
  const std::int32_t highBase = lowBase + nLow;
  for (std::int32_t i = 0; i < nLow + nHigh; ++i) parent_.push_back(lowBase + i);
  auto attach = [&](const Plane& p, const std::vector<std::uint64_t>& cut, std::int32_t base) {
    // Both in slot order: one walk pairs them.
    std::size_t j = 0;
    for (const auto& [slot, e] : p.emitters) {
      const auto want = static_cast<std::uint32_t>(slot);
      while (j < cut.size() && static_cast<std::uint32_t>(cut[j] >> 32) < want) ++j;
      if (j == cut.size()) break;
      const std::int32_t loop = p.edgeLoop[static_cast<std::size_t>(e)];
      if (static_cast<std::uint32_t>(cut[j] >> 32) != want || loop < 0) continue;
      unite(base + loop, static_cast<std::int32_t>(cut[j] & kNodeMask));
    }
    for (const auto& [x, y] : p.touching) unite(base + x, base + y);
  };
  attach(previous_, cutLower_, lowBase);
  attach(current_, cutUpper_, highBase);

  // Pieces: the loops of both planes by their root.
  struct Member {
    std::int32_t root;
    std::int32_t index;  // loop node
  };
  std::vector<Member> members;
  members.reserve(static_cast<std::size_t>(nLow + nHigh));
  for (std::int32_t i = 0; i < nLow + nHigh; ++i) members.push_back({find(lowBase + i), lowBase + i});
  std::sort(members.begin(), members.end(), [](const Member& x, const Member& y) {
    return x.root != y.root ? x.root < y.root : x.index < y.index;
  });
  struct Piece {
    std::vector<int> low, high;  // loop numbers from 0
  };
  std::vector<Piece> pieces;
  std::vector<int> pieceOfHigh(static_cast<std::size_t>(nHigh), -1);
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (i == 0 || members[i].root != members[i - 1].root) pieces.emplace_back();
    Piece& p = pieces.back();
    if (members[i].index < highBase) {
      p.low.push_back(members[i].index - lowBase);
    } else {
      p.high.push_back(members[i].index - highBase);
      pieceOfHigh[static_cast<std::size_t>(members[i].index - highBase)] =
          static_cast<int>(pieces.size() - 1);
    }
  }
  // Tracks: a loop linked one to one continues its track; the others begin new ones, numbered
  // in loop order.
  for (std::int32_t j = 0; j < nHigh; ++j) {
    const Piece& p = pieces[static_cast<std::size_t>(pieceOfHigh[static_cast<std::size_t>(j)])];
    TrackedLoop& t = current_.loops[static_cast<std::size_t>(j)];
    if (p.low.size() == 1 && p.high.size() == 1)
      t.track = previous_.loops[static_cast<std::size_t>(p.low[0])].track;
    else
      t.track = nextTrack_++;
  }
  // Events: deaths at the previous plane first, then the births, splits and merges of this
  // one, each group in loop order.
  std::vector<const Piece*> deaths, others;
  for (const Piece& p : pieces) {
    if (p.high.empty())
      deaths.push_back(&p);
    else if (!(p.low.size() == 1 && p.high.size() == 1))
      others.push_back(&p);
  }
  std::sort(deaths.begin(), deaths.end(),
            [](const Piece* x, const Piece* y) { return x->low[0] < y->low[0]; });
  std::sort(others.begin(), others.end(),
            [](const Piece* x, const Piece* y) { return x->high[0] < y->high[0]; });
  auto record = [&](const Piece& p, int plane, TrackEventKind kind) {
    TrackEvent e;
    e.plane = plane;
    e.kind = kind;
    for (int i : p.low) e.from.push_back(previous_.loops[static_cast<std::size_t>(i)].track);
    for (int i : p.high) e.to.push_back(current_.loops[static_cast<std::size_t>(i)].track);
    std::sort(e.from.begin(), e.from.end());
    std::sort(e.to.begin(), e.to.end());
    events_.push_back(std::move(e));
  };
  for (const Piece* p : deaths) record(*p, planes_, TrackEventKind::Death);
  for (const Piece* p : others) {
    const std::size_t from = p->low.size(), to = p->high.size();
    TrackEventKind kind = TrackEventKind::Birth;
    if (from == 0)
      kind = TrackEventKind::Birth;
    else if (from == 1)
      kind = TrackEventKind::Split;
    else if (to == 1 || from >= to)
      kind = TrackEventKind::Merge;
    else
      kind = TrackEventKind::Split;
    record(*p, planes_ + 1, kind);
  }
  ++planes_;
  return true;
}

void TrackBuilder::finish() {
  events_.clear();
  if (!error_.empty()) return;
  for (const TrackedLoop& t : current_.loops) {
    TrackEvent e;
    e.plane = planes_;
    e.kind = TrackEventKind::Death;
    e.from.push_back(t.track);
    events_.push_back(std::move(e));
  }
}

// ---- the file ----

namespace {

using Json = nlohmann::basic_json<nlohmann::ordered_map, std::vector, std::string, bool,
                                  std::int64_t, std::uint64_t, float>;

bool endsWith(const std::string& s, const char* tail) {
  const std::string t(tail);
  return s.size() > t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

bool put(std::FILE* f, const std::string& s) {
  return std::fwrite(s.data(), 1, s.size(), f) == s.size();
}

}  // namespace

bool TracksFileWriter::nameIsKnown(const std::string& path) {
  return endsWith(path, ".csv") || endsWith(path, ".json");
}

bool TracksFileWriter::open(const std::string& path) {
  path_ = path;
  tracks_.clear();
  events_.clear();
  if (!nameIsKnown(path)) {
    std::printf("Tracks file %s must end in .csv or .json\n", path.c_str());
    return false;
  }
  json_ = endsWith(path, ".json");
  if (!file_.open(path)) return false;
  return json_ || put(file_.get(), "plane,loop,track,offset,area,hole\n");
}

void TracksFileWriter::takeEvents(const TrackBuilder& builder) {
  for (const TrackEvent& e : builder.newEvents()) {
    for (int id : e.from) {
      if (id >= 1 && static_cast<std::size_t>(id) <= tracks_.size())
        tracks_[static_cast<std::size_t>(id - 1)].children = e.to;
    }
    for (int id : e.to) {
      if (id >= 1 && static_cast<std::size_t>(id) <= tracks_.size())
        tracks_[static_cast<std::size_t>(id - 1)].parents = e.from;
    }
    events_.push_back(e);
  }
}

bool TracksFileWriter::addPlane(int plane, double offset, const TrackBuilder& builder) {
  std::FILE* f = file_.get();
  if (!f) return false;
  if (!json_) {
    std::string rows;
    for (const TrackedLoop& t : builder.planeLoops())
      rows += std::to_string(plane) + ',' + std::to_string(t.loop) + ',' +
              std::to_string(t.track) + ',' + formatMeasure(offset) + ',' +
              formatMeasure(t.area) + ',' + (t.open ? "" : (t.hole ? "1" : "0")) + '\n';
    return put(f, rows);
  }
  for (const TrackedLoop& t : builder.planeLoops()) {
    if (static_cast<std::size_t>(t.track) > tracks_.size()) {
      tracks_.resize(static_cast<std::size_t>(t.track));
      Track& n = tracks_.back();
      n.first = plane;
      n.hole = t.hole;
      n.open = t.open;
    }
    Track& k = tracks_[static_cast<std::size_t>(t.track - 1)];
    k.last = plane;
    k.regions.emplace_back(plane, t.loop);
    k.area.push_back(t.area);
  }
  takeEvents(builder);
  return true;
}

bool TracksFileWriter::finish(const TrackBuilder& builder) {
  std::FILE* f = file_.get();
  if (!f) return false;
  if (json_) {
    takeEvents(builder);
    Json head = Json::object();
    head["axis"] = {static_cast<float>(builder.axis()[0]), static_cast<float>(builder.axis()[1]),
                    static_cast<float>(builder.axis()[2])};
    head["planes"] = builder.planes();
    std::string text = head.dump();
    text.pop_back();  // the closing brace: the lists follow
    text += ",\"tracks\":[";
    for (std::size_t i = 0; i < tracks_.size(); ++i) {
      const Track& t = tracks_[i];
      Json j = Json::object();
      j["id"] = i + 1;
      j["first"] = t.first;
      j["last"] = t.last;
      Json regions = Json::array();
      for (const auto& [p, l] : t.regions) regions.push_back({p, l});
      j["regions"] = std::move(regions);
      Json area = Json::array();
      for (double a : t.area) area.push_back(static_cast<float>(a));
      j["area"] = std::move(area);
      j["parents"] = t.parents;
      j["children"] = t.children;
      j["hole"] = t.hole;
      j["open"] = t.open;
      text += (i ? ",\n" : "\n") + j.dump();
    }
    text += "],\"events\":[";
    for (std::size_t i = 0; i < events_.size(); ++i) {
      const TrackEvent& e = events_[i];
      Json j = Json::object();
      j["plane"] = e.plane;
      j["kind"] = trackEventName(e.kind);
      j["from"] = e.from;
      j["to"] = e.to;
      text += (i ? ",\n" : "\n") + j.dump();
    }
    text += "]}\n";
    if (!put(f, text)) return false;
  }
  return file_.commit();
}

}  // namespace planecut
