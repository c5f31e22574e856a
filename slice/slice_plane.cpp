#include "slice/slice_plane.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <exception>
#include <memory>
#include <new>
#include <system_error>
#include <thread>

#include "base/progress.h"
#include "io/polygon_triangulation.h"

namespace planecut {

namespace {

// Crossing point of the segment from A to B whose distances dA and dB have opposite signs.
void crossingPoint(const float* A, const float* B, float dA, float dB, float out[3]) {
  float wA = -dB / (dA - dB);
  float wB = dA / (dA - dB);
  for (int k = 0; k < 3; ++k) out[k] = wA * A[k] + wB * B[k];
}

}  // namespace

SlicePlane::SlicePlane(const SlicePlane& other)
    : meshSet(other.meshSet),
      frameSet(other.frameSet),
      nMeshVerts(other.nMeshVerts),
      meshVerts(other.meshVerts),
      nMeshTris(other.nMeshTris),
      meshTris(other.meshTris),
      method_(other.method_),
      cutTris_(other.cutTris_),
      index_(other.index_),
      building_(other.building_),
      indexTried_(other.indexTried_),
      extractions_(other.extractions_),
      previousExtractions_(other.previousExtractions_) {
  for (int k = 0; k < 3; ++k) {
    center[k] = other.center[k];
    normal[k] = other.normal[k];
    up[k] = other.up[k];
    right[k] = other.right[k];
  }
}

SlicePlane& SlicePlane::operator=(const SlicePlane& other) {
  if (this == &other) return *this;
  meshSet = other.meshSet;
  frameSet = other.frameSet;
  nMeshVerts = other.nMeshVerts;
  meshVerts = other.meshVerts;
  nMeshTris = other.nMeshTris;
  meshTris = other.meshTris;
  for (int k = 0; k < 3; ++k) {
    center[k] = other.center[k];
    normal[k] = other.normal[k];
    up[k] = other.up[k];
    right[k] = other.right[k];
  }
  method_ = other.method_;
  cutTris_ = other.cutTris_;
  index_ = other.index_;
  building_ = other.building_;
  indexTried_ = other.indexTried_;
  extractions_ = other.extractions_;
  previousExtractions_ = other.previousExtractions_;
  return *this;
}

void SlicePlane::attachMesh(int nVerts, const float* verts, int nTris, const std::int32_t* tris) {
  waitForIndexBuild();
  nMeshVerts = nVerts;
  meshVerts = verts;
  nMeshTris = nTris;
  meshTris = tris;
  cutTris_.reset();
  // The arrays may hold new contents even at the same addresses (a rebuilt display mesh).
  index_.reset();
  indexTried_ = false;
  previousExtractions_ = meshSet ? extractions_ : -1;
  extractions_ = 0;
  meshSet = true;
}

void SlicePlane::attachMesh(int nVerts, const float* verts, int nTris, const std::int32_t* tris,
                            int nQuads, const std::int32_t* quads) {
  if (nQuads <= 0) {
    attachMesh(nVerts, verts, nTris, tris);
    return;
  }
  // One triangle list serves the full scan and the index alike, so both cut quads the same way.
  auto all = std::make_shared<std::vector<std::int32_t>>();
  const std::size_t nt = static_cast<std::size_t>(std::max(nTris, 0));
  const std::size_t nq = static_cast<std::size_t>(nQuads);
  all->reserve(3 * nt + 6 * nq);
  if (nt > 0) all->insert(all->end(), tris, tris + 3 * nt);
  for (std::size_t q = 0; q < nq; ++q) {
    const std::int32_t* c = quads + 4 * q;
    // A concave quad whose reflex corner is b or d is cut along its inner diagonal b-d.
    if (quadUsesSecondDiagonal(verts, c)) {
      const std::int32_t two[6] = {c[1], c[2], c[3], c[1], c[3], c[0]};
      all->insert(all->end(), two, two + 6);
    } else {
      const std::int32_t two[6] = {c[0], c[1], c[2], c[0], c[2], c[3]};
      all->insert(all->end(), two, two + 6);
    }
  }
  const std::int32_t* data = all->data();
  attachMesh(nVerts, verts, static_cast<int>(all->size() / 3), data);
  cutTris_ = std::move(all);
}

void SlicePlane::setFrame(const float c[3], const float n[3], const float r[3], const float u[3]) {
  for (int k = 0; k < 3; ++k) {
    center[k] = c[k];
    normal[k] = n[k];
    right[k] = r[k];
    up[k] = u[k];
  }
  frameSet = true;
}

float SlicePlane::signedDistance(const float* p) const { return planeDistance(p, center, normal); }

void SlicePlane::classifyVertices(int* sideOf) const {
  for (int i = 0; i < nMeshVerts; ++i) sideOf[i] = planeSide(signedDistance(meshVerts + 3 * i));
}

void SlicePlane::edgePoint(int a, int b, float out[3]) const {
  const float* A = meshVerts + 3 * a;
  const float* B = meshVerts + 3 * b;
  crossingPoint(A, B, signedDistance(A), signedDistance(B), out);
}

bool SlicePlane::indexWanted() const {
  switch (method_) {
    case SliceMethod::FullScan:
      return false;
    case SliceMethod::Index:
      return true;
    case SliceMethod::Automatic:
      break;
  }
  return nMeshTris >= kMinIndexedTriangles;
}

namespace {

std::shared_ptr<const SliceIndex> buildSliceIndex(int nVerts, const float* verts, int nTris,
                                                  const std::int32_t* tris) {
  // The index only speeds things up: without memory for it the scan serves every plane.
  try {
    auto index = std::make_shared<SliceIndex>();
    if (index->build(nVerts, verts, nTris, tris)) return index;
  } catch (const std::bad_alloc&) {
  }
  return nullptr;
}

}  // namespace

void SlicePlane::startIndexBuild() {
  if (!meshSet || !indexWanted() || indexTried_) return;
  try {
    building_ = std::async(std::launch::async, buildSliceIndex, nMeshVerts, meshVerts, nMeshTris,
                           meshTris)
                    .share();
    indexTried_ = true;
  } catch (const std::system_error&) {
    // No second thread to be had: the index is built when first wanted, as without this call.
  }
}

void SlicePlane::waitForIndexBuild() {
  if (!building_.valid()) return;
  index_ = building_.get();
  building_ = {};
}

SlicePlane::~SlicePlane() { waitForIndexBuild(); }

bool SlicePlane::buildIndex() {
  if (!meshSet || !indexWanted()) return false;
  waitForIndexBuild();
  if (!indexTried_) {
    indexTried_ = true;
    ProgressTask progress("building the slicing index");
    index_ = buildSliceIndex(nMeshVerts, meshVerts, nMeshTris, meshTris);
  }
  return index_ != nullptr;
}

void SlicePlane::extractContour(std::vector<float>& points, std::vector<std::int32_t>& edges) {
  points.clear();
  edges.clear();
  if (!meshSet || !frameSet) return;
  ++extractions_;
  if (building_.valid()) {
    if (building_.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
      waitForIndexBuild();
  } else if (extractions_ >= 2 || previousExtractions_ != 1) {
    buildIndex();
  }
  extractWith(center, normal, scratch_, points, edges);
}

void SlicePlane::extractContourFullScan(std::vector<float>& points,
                                        std::vector<std::int32_t>& edges) {
  points.clear();
  edges.clear();
  if (!meshSet || !frameSet) return;
  fullScan(center, normal, scratch_, points, edges);
}

void SlicePlane::extractWith(const float* c, const float* n, Scratch& scratch,
                             std::vector<float>& points, std::vector<std::int32_t>& edges) const {
  if (index_ && indexWanted() && index_->extract(c, n, scratch.index, points, edges)) return;
  fullScan(c, n, scratch, points, edges);
}

void SlicePlane::extractContours(const std::vector<PlaneFrame>& frames,
                                 std::vector<std::vector<float>>& points,
                                 std::vector<std::vector<std::int32_t>>& edges) {
  points.assign(frames.size(), {});
  edges.assign(frames.size(), {});
  if (!meshSet || frames.empty()) return;
  buildIndex();
  // Each worker takes the next plane not yet taken; every result lands at its plane's place, so
  // the order of the lists does not depend on which worker computed what.
  std::atomic<std::size_t> next{0};
  // A long list counts its planes (this thread reports them); a short one, like the streamed
  // load's chunks, is over too soon for a count to mean anything.
  constexpr std::size_t kCountedPlanes = 256;
  std::unique_ptr<ProgressTask> progress;
  if (frames.size() >= kCountedPlanes)
    progress =
        std::make_unique<ProgressTask>("cutting the planes", static_cast<long long>(frames.size()));
  auto work = [&](Scratch* scratch, ProgressTask* report) {
    for (std::size_t i; (i = next.fetch_add(1)) < frames.size();) {
      extractWith(frames[i].center, frames[i].normal, *scratch, points[i], edges[i]);
      if (report && i % 32 == 0) report->update(static_cast<long long>(i));
    }
  };
  // Out of memory on the helper, its planes stop and the exception reaches the caller here, as
  // it would have on this thread (escaping the thread, it would end the program without a word).
  std::exception_ptr helperFailed;
  auto helperWork = [&](Scratch* scratch) {
    try {
      work(scratch, nullptr);
    } catch (...) {
      helperFailed = std::current_exception();
      next = frames.size();
    }
  };
  std::thread helper;
  if (frames.size() > 1) {
    if (!helperScratch_) helperScratch_ = std::make_unique<Scratch>();
    try {
      helper = std::thread(helperWork, helperScratch_.get());
    } catch (const std::system_error&) {
      // No second thread to be had: this thread does all the planes.
    }
  }
  try {
    work(&scratch_, progress.get());
  } catch (...) {
    next = frames.size();
    if (helper.joinable()) helper.join();
    throw;
  }
  if (helper.joinable()) helper.join();
  if (helperFailed) std::rethrow_exception(helperFailed);
}

void SlicePlane::fullScan(const float* cen, const float* nor, Scratch& scratch,
                          std::vector<float>& points, std::vector<std::int32_t>& edges) const {
  points.clear();
  edges.clear();
  auto distance = [&](std::int32_t v) { return planeDistance(meshVerts + 3 * v, cen, nor); };

  scratch.sideOf.resize(static_cast<std::size_t>(nMeshVerts));
  int* s = scratch.sideOf.data();
  for (int i = 0; i < nMeshVerts; ++i) s[i] = planeSide(distance(i));
  const std::int32_t* T = meshTris;
  EdgeHash& hash = scratch.edges;
  hash.clear();
  std::int32_t n = 0;

  // First pass: one point per distinct crossing edge, numbered in order of first encounter.
  for (int t = 0; t < nMeshTris; ++t) {
    const std::int32_t* c = T + 3 * t;
    for (int k = 0; k < 3; ++k) {
      int a = c[k], b = c[(k + 1) % 3];
      if (s[a] * s[b] == -1 && hash.findOrAdd(a, b, n) == n) {
        float p[3];
        crossingPoint(meshVerts + 3 * a, meshVerts + 3 * b, distance(a), distance(b), p);
        points.insert(points.end(), p, p + 3);
        ++n;
      }
    }
  }

  std::vector<std::int32_t>& pointOf = scratch.pointOf;
  pointOf.assign(static_cast<std::size_t>(nMeshVerts), -1);
  auto emitVertex = [&](std::int32_t v) {
    if (pointOf[v] == -1) {
      const float* p = meshVerts + 3 * v;
      points.insert(points.end(), p, p + 3);
      pointOf[v] = static_cast<std::int32_t>(points.size() / 3 - 1);
    }
    return pointOf[v];
  };

  // Second pass: at most one segment per triangle.
  for (int t = 0; t < nMeshTris; ++t) {
    const std::int32_t* c = T + 3 * t;
    int s0 = s[c[0]], s1 = s[c[1]], s2 = s[c[2]];
    if (s0 == s1 && s1 == s2) continue;  // all above, all below, or lying in the plane
    int sk[3] = {s0, s1, s2};
    int z = (s0 == 0) + (s1 == 0) + (s2 == 0);
    if (z == 0) {
      std::int32_t pair[2];
      int m = 0;
      for (int k = 0; k < 3; ++k) {
        if (sk[k] * sk[(k + 1) % 3] == -1) pair[m++] = hash.findOrAdd(c[k], c[(k + 1) % 3], 0);
      }
      edges.push_back(pair[0]);
      edges.push_back(pair[1]);
    } else if (z == 1) {
      int sum = s0 + s1 + s2;
      if (sum == 2 || sum == -2) continue;  // touches the plane at one vertex only
      int k = sk[0] == 0 ? 0 : (sk[1] == 0 ? 1 : 2);
      std::int32_t p = emitVertex(c[k]);
      edges.push_back(p);
      edges.push_back(hash.findOrAdd(c[(k + 1) % 3], c[(k + 2) % 3], 0));
    } else {  // z == 2: the edge opposite the off-plane vertex lies in the plane
      int k = sk[0] != 0 ? 0 : (sk[1] != 0 ? 1 : 2);
      std::int32_t a = c[(k + 1) % 3], b = c[(k + 2) % 3];
      if (hash.findOrAdd(a, b, n) != n) continue;  // a neighbour emitted it already
      ++n;
      std::int32_t pa = emitVertex(a);
      edges.push_back(pa);
      std::int32_t pb = emitVertex(b);
      edges.push_back(pb);
    }
  }
}

int SlicePlane::extractSegments(std::vector<float>& segments) const {
  segments.clear();
  if (!meshSet || !frameSet) return 0;
  for (int t = 0; t < nMeshTris; ++t) {
    const float* V[3];
    float d[3];
    bool b[3];
    for (int i = 0; i < 3; ++i) {
      V[i] = meshVerts + 3 * meshTris[3 * t + i];
      d[i] = signedDistance(V[i]);
      b[i] = d[i] > 0.0f;
    }
    if (b[0] == b[1] && b[1] == b[2]) continue;
    int odd = (b[0] != b[1] && b[0] != b[2]) ? 0 : (b[1] != b[0] ? 1 : 2);
    // Point on the edge from the odd vertex Vo to W: W + t (Vo - W), t = |d_W / ((Vo - W).n)|.
    auto cut = [&](int w, float out[3]) {
      float diff[3];
      for (int k = 0; k < 3; ++k) diff[k] = V[odd][k] - V[w][k];
      float dn = diff[0] * normal[0] + diff[1] * normal[1] + diff[2] * normal[2];
      float tt = std::fabs(d[w] / dn);
      for (int k = 0; k < 3; ++k) out[k] = V[w][k] + tt * diff[k];
    };
    // Order of the two points: odd V1: V1-V2 then V1-V3; odd V2: V1-V2 then V2-V3;
    // odd V3: V2-V3 then V1-V3.
    int first = odd == 0 ? 1 : (odd == 1 ? 0 : 1);
    int second = odd == 0 ? 2 : (odd == 1 ? 2 : 0);
    float p[6];
    cut(first, p);
    cut(second, p + 3);
    segments.insert(segments.end(), p, p + 6);
  }
  return static_cast<int>(segments.size() / 6);
}

}  // namespace planecut
