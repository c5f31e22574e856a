#include "subdiv/refinement.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <utility>

#include "slice/edge_hash.h"
#include "subdiv/cell_tables.h"

namespace planecut {

namespace {

using std::int32_t;
using std::size_t;

// ---- How children are made of their parent ----
//
// A child's corners are written as local vertex codes of the parent: the parent's corners first,
// then the midpoints of its edges in the order of its edge table, then (octahedra only) its
// centre. The same tables drive the numbering and, read backwards, the placement of new vertices.

// Crease face: corners 0..2, then the trimap midpoints m01, m02, m12.
constexpr int kF01 = 3, kF02 = 4, kF12 = 5;
constexpr int kTriChildren[4][3] = {
    {0, kF01, kF02}, {1, kF12, kF01}, {2, kF02, kF12}, {kF01, kF12, kF02}};

// Tetrahedron: corners 0..3, then the tetmap midpoints m01, m02, m03, m12, m13, m23.
constexpr int kT01 = 4, kT02 = 5, kT03 = 6, kT12 = 7, kT13 = 8, kT23 = 9;
constexpr int kTetChildTets[4][4] = {
    {0, kT01, kT02, kT03}, {1, kT12, kT01, kT13}, {2, kT02, kT12, kT23}, {3, kT03, kT23, kT13}};
constexpr int kTetChildOct[6] = {kT01, kT02, kT03, kT12, kT13, kT23};

// Octahedron: corners 0..5, then the octmap midpoints, then the centre.
constexpr int kO01 = 6, kO12 = 7, kO02 = 8, kO34 = 9, kO45 = 10, kO35 = 11, kO03 = 12, kO13 = 13,
              kO15 = 14, kO25 = 15, kO24 = 16, kO04 = 17, kOC = 18;
constexpr int kOctCodes = 19;
// One tetrahedron on each face of the parent, with the centre as apex.
constexpr int kOctChildTets[8][4] = {{kO01, kO12, kO02, kOC}, {kO01, kO03, kO13, kOC},
                                     {kO12, kO15, kO25, kOC}, {kO02, kO24, kO04, kOC},
                                     {kO34, kO45, kO35, kOC}, {kO34, kO03, kO04, kOC},
                                     {kO45, kO24, kO25, kOC}, {kO35, kO15, kO13, kOC}};
// One octahedron at each corner: the corner, the midpoints of its four edges (in an order that
// keeps corners 1-4 and 2-3 opposite), the centre opposite the corner.
constexpr int kOctChildOcts[6][6] = {
    {0, kO01, kO02, kO03, kO04, kOC}, {1, kO12, kO01, kO15, kO13, kOC},
    {2, kO02, kO12, kO24, kO25, kOC}, {3, kO34, kO35, kO03, kO13, kOC},
    {4, kO45, kO34, kO24, kO04, kOC}, {5, kO35, kO45, kO15, kO25, kOC}};

// ---- Averaging masks, row j: the weights of the cell's corners for the vertex at corner j ----

constexpr float kTetOwn = -0.0625f;         // -1/16
constexpr float kTetOther = 17.0f / 48.0f;  // the nearest float, as every weight here
constexpr float kTetMask[4][4] = {{kTetOwn, kTetOther, kTetOther, kTetOther},
                                  {kTetOther, kTetOwn, kTetOther, kTetOther},
                                  {kTetOther, kTetOther, kTetOwn, kTetOther},
                                  {kTetOther, kTetOther, kTetOther, kTetOwn}};

constexpr float kOctOwn = 3.0f / 8.0f;
constexpr float kOctOpposite = 7.0f / 24.0f;
constexpr float kOctSide = 1.0f / 12.0f;
constexpr float kOctMask[6][6] = {{kOctOwn, kOctSide, kOctSide, kOctSide, kOctSide, kOctOpposite},
                                  {kOctSide, kOctOwn, kOctSide, kOctSide, kOctOpposite, kOctSide},
                                  {kOctSide, kOctSide, kOctOwn, kOctOpposite, kOctSide, kOctSide},
                                  {kOctSide, kOctSide, kOctOpposite, kOctOwn, kOctSide, kOctSide},
                                  {kOctSide, kOctOpposite, kOctSide, kOctSide, kOctOwn, kOctSide},
                                  {kOctOpposite, kOctSide, kOctSide, kOctSide, kOctSide, kOctOwn}};

// Crease class of a vertex; the lowest class among the elements that use it wins.
enum VertexClass : std::uint8_t {
  kCreaseVertex = 0,
  kOnCreaseEdge = 1,
  kOnCreaseFace = 2,
  kInterior = 3,
};

// ---- Split and number ----

// Gives every distinct edge one new vertex number, counting on from the old vertex count.
class MidpointNumbering {
 public:
  explicit MidpointNumbering(int32_t firstNew) : next_(firstNew) {}
  int32_t midpoint(int32_t a, int32_t b) {
    const int32_t m = hash_.findOrAdd(a, b, next_);
    if (m == next_) ++next_;
    return m;
  }
  int32_t fresh() { return next_++; }
  int32_t next() const { return next_; }

 private:
  EdgeHash hash_;
  int32_t next_;
};

// Writes the children of one parent: `count` cells of `width` corners from the code table,
// translated through the parent's local vertex numbers.
template <int kWidth>
void emitChildren(const int (*table)[kWidth], int count, const int32_t* local, int32_t* out) {
  for (int c = 0; c < count; ++c)
    for (int s = 0; s < kWidth; ++s) out[c * kWidth + s] = local[table[c][s]];
}

// Reads the parent's local vertex numbers back from its children (inverse of emitChildren).
template <int kWidth>
void collectChildren(const int (*table)[kWidth], int count, const int32_t* children,
                     int32_t* local) {
  for (int c = 0; c < count; ++c)
    for (int s = 0; s < kWidth; ++s) local[table[c][s]] = children[c * kWidth + s];
}

// Fills the child element arrays of `out` (already at their final sizes) and the child flags, and
// numbers the new vertices. Returns the new vertex count.
//
// One pass with one table does what a separate counting pass would: the cell and crease counts
// of the next level do not depend on the edges, so only the vertex array has to wait for the
// count, and it is allocated once this pass has found it.
int32_t splitAndNumber(const VolumeMesh& in, const std::vector<int32_t>& tetFlags,
                       const std::vector<int32_t>& octFlags, VolumeMesh& out,
                       std::vector<int32_t>& outTetFlags, std::vector<int32_t>& outOctFlags) {
  MidpointNumbering num(in.nOriVerts);
  int32_t local[kOctCodes];

  for (int e = 0; e < in.nCrEdges; ++e) {
    const int32_t a = in.credgel[2 * size_t(e)], b = in.credgel[2 * size_t(e) + 1];
    const int32_t m = num.midpoint(a, b);
    int32_t* o = &out.credgel[4 * size_t(e)];
    o[0] = a;
    o[1] = m;
    o[2] = m;
    o[3] = b;
  }

  for (int f = 0; f < in.nCrTris; ++f) {
    const int32_t* v = &in.crtril[3 * size_t(f)];
    for (int k = 0; k < 3; ++k) local[k] = v[k];
    for (int k = 0; k < 3; ++k) local[3 + k] = num.midpoint(v[trimap[k][0]], v[trimap[k][1]]);
    emitChildren<3>(kTriChildren, 4, local, &out.crtril[12 * size_t(f)]);
  }

  const size_t nTets = size_t(in.nTets);
  for (size_t t = 0; t < nTets; ++t) {
    const int32_t* v = &in.tetl[4 * t];
    for (int k = 0; k < 4; ++k) local[k] = v[k];
    for (int k = 0; k < 6; ++k) local[4 + k] = num.midpoint(v[tetmap[k][0]], v[tetmap[k][1]]);
    emitChildren<4>(kTetChildTets, 4, local, &out.tetl[16 * t]);
    emitChildren<6>(&kTetChildOct, 1, local, &out.octl[6 * t]);
    for (int c = 0; c < 4; ++c) outTetFlags[4 * t + c] = tetFlags[t];
    outOctFlags[t] = tetFlags[t];
  }

  for (size_t o = 0; o < size_t(in.nOcts); ++o) {
    const int32_t* v = &in.octl[6 * o];
    for (int k = 0; k < 6; ++k) local[k] = v[k];
    for (int k = 0; k < 12; ++k) local[6 + k] = num.midpoint(v[octmap[k][0]], v[octmap[k][1]]);
    local[kOC] = num.fresh();
    const size_t firstTet = 4 * nTets + 8 * o, firstOct = nTets + 6 * o;
    emitChildren<4>(kOctChildTets, 8, local, &out.tetl[4 * firstTet]);
    emitChildren<6>(kOctChildOcts, 6, local, &out.octl[6 * firstOct]);
    for (int c = 0; c < 8; ++c) outTetFlags[firstTet + c] = octFlags[o];
    for (int c = 0; c < 6; ++c) outOctFlags[firstOct + c] = octFlags[o];
  }
  return num.next();
}

// Puts every new vertex at the midpoint of its edge or the centre of its octahedron. An edge
// shared by several elements is written once per element, always with the same value, since
// float addition is commutative.
void placeSplitVertices(const VolumeMesh& in, const VolumeMesh& out, int dim, float* P) {
  const size_t d = size_t(dim);
  auto setMidpoint = [&](int32_t m, int32_t a, int32_t b) {
    for (size_t k = 0; k < d; ++k) P[m * d + k] = (P[a * d + k] + P[b * d + k]) / 2.0f;
  };
  int32_t local[kOctCodes];

  for (int e = 0; e < in.nCrEdges; ++e)
    setMidpoint(out.credgel[4 * size_t(e) + 1], in.credgel[2 * size_t(e)],
                in.credgel[2 * size_t(e) + 1]);

  for (int f = 0; f < in.nCrTris; ++f) {
    const int32_t* v = &in.crtril[3 * size_t(f)];
    collectChildren<3>(kTriChildren, 4, &out.crtril[12 * size_t(f)], local);
    for (int k = 0; k < 3; ++k) setMidpoint(local[3 + k], v[trimap[k][0]], v[trimap[k][1]]);
  }

  const size_t nTets = size_t(in.nTets);
  for (size_t t = 0; t < nTets; ++t) {
    const int32_t* v = &in.tetl[4 * t];
    collectChildren<6>(&kTetChildOct, 1, &out.octl[6 * t], local);
    for (int k = 0; k < 6; ++k) setMidpoint(local[4 + k], v[tetmap[k][0]], v[tetmap[k][1]]);
  }

  for (size_t o = 0; o < size_t(in.nOcts); ++o) {
    const int32_t* v = &in.octl[6 * o];
    collectChildren<6>(kOctChildOcts, 6, &out.octl[6 * (nTets + 6 * o)], local);
    for (int k = 0; k < 12; ++k) setMidpoint(local[6 + k], v[octmap[k][0]], v[octmap[k][1]]);
    float* c = &P[size_t(local[kOC]) * d];
    for (size_t k = 0; k < d; ++k) {
      float sum = 0.0f;
      for (int j = 0; j < 6; ++j) sum += P[size_t(v[j]) * d + k];
      c[k] = sum / 6.0f;
    }
  }
}

// ---- Classify ----

// Class of every vertex, and how many elements of that class contribute to it.
void classify(const VolumeMesh& m, std::vector<std::uint8_t>& cls, std::vector<int32_t>& count) {
  cls.assign(size_t(m.nOriVerts), kInterior);
  count.assign(size_t(m.nOriVerts), 0);
  for (int32_t v : m.crvertl) {
    cls[size_t(v)] = kCreaseVertex;
    count[size_t(v)] = 1;
  }
  auto mark = [&](const std::vector<int32_t>& list, std::uint8_t c) {
    for (int32_t v : list) {
      if (cls[size_t(v)] > c) {
        cls[size_t(v)] = c;
        count[size_t(v)] = 1;
      } else if (cls[size_t(v)] == c) {
        ++count[size_t(v)];
      }
    }
  };
  mark(m.credgel, kOnCreaseEdge);
  mark(m.crtril, kOnCreaseFace);
  mark(m.tetl, kInterior);
  mark(m.octl, kInterior);
}

// Weight w of each of the two other corners of a crease face, by the vertex's crease-face count
// n: alpha = cos(2 pi / n) / 4 + 3/8, w = 5/8 - alpha^2 (with pi and the angle in single
// precision). The corner itself gets 1 - 2w.
float creaseFaceWeight(int n) {
  const float angle = 2.0f * 3.1415927f / float(n);
  const float alpha = std::cos(angle) / 4.0f + 3.0f / 8.0f;
  return 5.0f / 8.0f - alpha * alpha;
}

// ---- Average ----

// Scatters weighted sums of split positions into the averaged array; kDim > 0 fixes the number
// of floats per vertex at compile time (positions), 0 takes it from `dim`.
template <int kDim>
class Averager {
 public:
  Averager(const float* P, float* Q, const int32_t* count, int dim)
      : P_(P), Q_(Q), count_(count), dim_(kDim > 0 ? kDim : dim), scratch_(size_t(dim_)) {}

  // Q[target] += (sum over k < n of weights[k] * P[corners[k]]) / count[target]. The sum is
  // accumulated term by term from zero, as every rule of the scheme is.
  void contribute(int32_t target, const int32_t* corners, const float* weights, int n) {
    float fixed[kDim > 0 ? kDim : 1];
    float* s = kDim > 0 ? fixed : scratch_.data();
    const size_t d = size_t(dim());
    for (size_t k = 0; k < d; ++k) s[k] = 0.0f;
    for (int j = 0; j < n; ++j) {
      const float* p = P_ + size_t(corners[j]) * d;
      for (size_t k = 0; k < d; ++k) s[k] += weights[j] * p[k];
    }
    add(target, s);
  }

  // Q[target] += ((P[a] + P[b]) / 2) / count[target].
  void contributeMidpoint(int32_t target, int32_t a, int32_t b) {
    float fixed[kDim > 0 ? kDim : 1];
    float* s = kDim > 0 ? fixed : scratch_.data();
    const size_t d = size_t(dim());
    for (size_t k = 0; k < d; ++k) s[k] = (P_[size_t(a) * d + k] + P_[size_t(b) * d + k]) / 2.0f;
    add(target, s);
  }

  // The mask contributions of one cell to each of its corners of class `wanted`: row j of `mask`
  // for corner j. With the dimension fixed, the corners' data are read once into locals, which
  // the writes to Q cannot alias.
  template <int kCorners>
  void contributeCell(const int32_t* corners, const float (*mask)[kCorners],
                      const std::uint8_t* cls, std::uint8_t wanted) {
    if constexpr (kDim > 0) {
      float g[kCorners][kDim];
      bool any = false;
      for (int j = 0; j < kCorners; ++j) any |= cls[corners[j]] == wanted;
      if (!any) return;
      for (int j = 0; j < kCorners; ++j)
        for (int k = 0; k < kDim; ++k) g[j][k] = P_[size_t(corners[j]) * kDim + k];
      for (int j = 0; j < kCorners; ++j) {
        if (cls[corners[j]] != wanted) continue;
        float sum[kDim] = {};
        for (int i = 0; i < kCorners; ++i)
          for (int k = 0; k < kDim; ++k) sum[k] += mask[j][i] * g[i][k];
        add(corners[j], sum);
      }
    } else {
      for (int j = 0; j < kCorners; ++j)
        if (cls[corners[j]] == wanted) contribute(corners[j], corners, mask[j], kCorners);
    }
  }

  void copy(int32_t v) {
    const size_t d = size_t(dim());
    for (size_t k = 0; k < d; ++k) Q_[size_t(v) * d + k] = P_[size_t(v) * d + k];
  }

 private:
  int dim() const { return kDim > 0 ? kDim : dim_; }
  void add(int32_t target, const float* s) {
    const size_t d = size_t(dim());
    const float c = float(count_[size_t(target)]);
    float* q = Q_ + size_t(target) * d;
    for (size_t k = 0; k < d; ++k) q[k] += s[k] / c;
  }

  const float* P_;
  float* Q_;
  const int32_t* count_;
  int dim_;
  std::vector<float> scratch_;
};

template <int kDim>
void average(const VolumeMesh& m, const std::vector<std::uint8_t>& cls,
             const std::vector<int32_t>& count, int dim, const float* P, float* Q) {
  Averager<kDim> avg(P, Q, count.data(), dim);

  for (int32_t v = 0; v < m.nOriVerts; ++v)
    if (cls[size_t(v)] == kCreaseVertex) avg.copy(v);

  for (size_t e = 0; e < size_t(m.nCrEdges); ++e) {
    const int32_t a = m.credgel[2 * e], b = m.credgel[2 * e + 1];
    if (cls[size_t(a)] == kOnCreaseEdge) avg.contributeMidpoint(a, a, b);
    if (cls[size_t(b)] == kOnCreaseEdge) avg.contributeMidpoint(b, a, b);
  }

  // The face weights depend only on a vertex's crease-face count; a few valences occur.
  std::vector<float> faceWeight;
  for (size_t f = 0; f < size_t(m.nCrTris); ++f) {
    const int32_t* c = &m.crtril[3 * f];
    for (int j = 0; j < 3; ++j) {
      if (cls[size_t(c[j])] != kOnCreaseFace) continue;
      const int n = count[size_t(c[j])];
      if (size_t(n) >= faceWeight.size()) {
        const size_t old = faceWeight.size();
        faceWeight.resize(size_t(n) + 1);
        for (size_t i = old; i < faceWeight.size(); ++i)
          faceWeight[i] = i > 0 ? creaseFaceWeight(int(i)) : 0.0f;
      }
      const float w = faceWeight[size_t(n)];
      float ws[3] = {w, w, w};
      ws[j] = 1.0f - 2.0f * w;
      avg.contribute(c[j], c, ws, 3);
    }
  }

  for (size_t t = 0; t < size_t(m.nTets); ++t)
    avg.template contributeCell<4>(&m.tetl[4 * t], kTetMask, cls.data(), kInterior);
  for (size_t o = 0; o < size_t(m.nOcts); ++o)
    avg.template contributeCell<6>(&m.octl[6 * o], kOctMask, cls.data(), kInterior);
}

}  // namespace

void refineLevel(VolumeMesh& mesh, std::vector<int32_t>& tetFlags, std::vector<int32_t>& octFlags,
                 int dim) {
  assert(dim > 0);
  assert(mesh.orivertl.size() == size_t(mesh.nOriVerts) * size_t(dim));
  assert(tetFlags.size() == size_t(mesh.nTets) && octFlags.size() == size_t(mesh.nOcts));

  const size_t nTets = size_t(mesh.nTets), nOcts = size_t(mesh.nOcts);
  VolumeMesh out;
  out.nCrVerts = mesh.nCrVerts;
  out.crvertl = mesh.crvertl;
  out.nCrEdges = 2 * mesh.nCrEdges;
  out.nCrTris = 4 * mesh.nCrTris;
  out.nTets = int(4 * nTets + 8 * nOcts);
  out.nOcts = int(nTets + 6 * nOcts);
  out.credgel.resize(2 * size_t(out.nCrEdges));
  out.crtril.resize(3 * size_t(out.nCrTris));
  out.tetl.resize(4 * size_t(out.nTets));
  out.octl.resize(6 * size_t(out.nOcts));
  std::vector<int32_t> outTetFlags(size_t(out.nTets)), outOctFlags(size_t(out.nOcts));

  out.nOriVerts = splitAndNumber(mesh, tetFlags, octFlags, out, outTetFlags, outOctFlags);

  std::vector<float> P(size_t(out.nOriVerts) * size_t(dim));
  std::copy(mesh.orivertl.begin(), mesh.orivertl.end(), P.begin());
  placeSplitVertices(mesh, out, dim, P.data());

  std::vector<std::uint8_t> cls;
  std::vector<int32_t> count;
  classify(out, cls, count);

  std::vector<float> Q(P.size(), 0.0f);
  if (dim == 3)
    average<3>(out, cls, count, dim, P.data(), Q.data());
  else
    average<0>(out, cls, count, dim, P.data(), Q.data());

  out.orivertl = std::move(Q);
  mesh = std::move(out);
  tetFlags = std::move(outTetFlags);
  octFlags = std::move(outOctFlags);
}

RefinedCounts refinedCounts(const VolumeMesh& mesh, int levels) {
  RefinedCounts c;
  c.vertsBound = mesh.nOriVerts;
  c.crEdges = mesh.nCrEdges;
  c.crTris = mesh.nCrTris;
  c.tets = mesh.nTets;
  c.octs = mesh.nOcts;
  for (int l = 0; l < levels; ++l) {
    c.vertsBound += c.crEdges + 3 * c.crTris + 6 * c.tets + 13 * c.octs;
    c.crEdges *= 2;
    c.crTris *= 4;
    const std::int64_t t = c.tets, o = c.octs;
    c.tets = 4 * t + 8 * o;
    c.octs = t + 6 * o;
  }
  return c;
}

}  // namespace planecut
