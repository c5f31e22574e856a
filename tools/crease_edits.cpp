// Edits of the crease elements and cells of a control mesh, and writing it as a ".sub" file.

#include "tools/crease_edits.h"

#include "io/atomic_file.h"

#include <cstdio>
#include <vector>

namespace planecut {

namespace {

using std::int32_t;
using std::size_t;

// Local edges of a crease face and of a tetrahedron, in the order the edits search them.
constexpr int kFaceEdges[3][2] = {{0, 1}, {1, 2}, {2, 0}};
constexpr int kTetEdges[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};

bool isEdge(int32_t p, int32_t q, int32_t a, int32_t b) {
  return (p == a && q == b) || (p == b && q == a);
}

// The first local edge of element e (width corners) that is {a, b}, or -1.
template <int kEdges>
int localEdge(const std::vector<int32_t>& list, int width, size_t e, const int (&table)[kEdges][2],
              int32_t a, int32_t b) {
  const int32_t* c = &list[static_cast<size_t>(width) * e];
  for (int k = 0; k < kEdges; ++k)
    if (isEdge(c[table[k][0]], c[table[k][1]], a, b)) return k;
  return -1;
}

// The first crease edge {a, b} in list order, or -1.
int findCreaseEdge(const VolumeMesh& m, int32_t a, int32_t b) {
  for (int e = 0; e < m.nCrEdges; ++e)
    if (isEdge(m.credgel[2 * static_cast<size_t>(e)], m.credgel[2 * static_cast<size_t>(e) + 1], a,
               b))
      return e;
  return -1;
}

// Replaces every element that has {a, b} as a local edge (i, j) by two copies, in place: one
// with corner i replaced by m, then one with corner j replaced by m.
template <int kEdges>
std::vector<int32_t> splitElements(const std::vector<int32_t>& list, int width, int count,
                                   const int (&table)[kEdges][2], int32_t a, int32_t b, int32_t m,
                                   int& newCount) {
  std::vector<int32_t> out;
  out.reserve(list.size() * 2);
  newCount = 0;
  for (size_t e = 0; e < static_cast<size_t>(count); ++e) {
    const auto first = list.begin() + static_cast<std::ptrdiff_t>(width * e);
    const int k = localEdge(list, width, e, table, a, b);
    if (k < 0) {
      out.insert(out.end(), first, first + width);
      ++newCount;
      continue;
    }
    for (int end = 0; end < 2; ++end) {
      const size_t at = out.size();
      out.insert(out.end(), first, first + width);
      out[at + static_cast<size_t>(table[k][end])] = m;
      ++newCount;
    }
  }
  return out;
}

}  // namespace

void flipCreaseVertex(VolumeMesh& m, int32_t a) {
  std::vector<int32_t> list;
  list.reserve(m.crvertl.size() + 1);
  for (int32_t v : m.crvertl)
    if (v != a) list.push_back(v);
  if (list.size() == m.crvertl.size()) list.push_back(a);
  m.crvertl = std::move(list);
  m.nCrVerts = static_cast<int>(m.crvertl.size());
}

bool flipCreaseEdge(VolumeMesh& m, int32_t a, int32_t b) {
  const int found = findCreaseEdge(m, a, b);
  std::vector<int32_t> list;
  if (found >= 0) {
    list = m.credgel;
    list.erase(list.begin() + 2 * found, list.begin() + 2 * found + 2);
  } else {
    bool onFace = false;
    for (size_t f = 0; f < static_cast<size_t>(m.nCrTris) && !onFace; ++f)
      onFace = localEdge(m.crtril, 3, f, kFaceEdges, a, b) >= 0;
    if (!onFace) return false;
    list.reserve(m.credgel.size() + 2);
    list = m.credgel;
    list.push_back(a);
    list.push_back(b);
  }
  m.credgel = std::move(list);
  m.nCrEdges = static_cast<int>(m.credgel.size() / 2);
  return true;
}

bool splitControlEdge(VolumeMesh& m, int32_t a, int32_t b) {
  int faces = 0, tets = 0, octs = 0;
  for (size_t f = 0; f < static_cast<size_t>(m.nCrTris); ++f)
    faces += localEdge(m.crtril, 3, f, kFaceEdges, a, b) >= 0;
  for (size_t t = 0; t < static_cast<size_t>(m.nTets); ++t)
    tets += localEdge(m.tetl, 4, t, kTetEdges, a, b) >= 0;
  if (faces == 0 && tets == 0) return false;
  // An octahedron cannot be split at one edge: left whole, its edge would meet the new vertex
  // only from the neighbouring cells, a crack that refinement would open up.
  for (size_t o = 0; o < static_cast<size_t>(m.nOcts); ++o) {
    const int32_t* c = &m.octl[6 * o];
    for (int i = 0; i < 6; ++i)
      for (int j = i + 1; j < 6; ++j)
        if (i + j != 5 && isEdge(c[i], c[j], a, b)) ++octs;  // i + j == 5: opposite corners
  }
  if (octs > 0) {
    std::printf("Edge %d-%d belongs to %d octahedra, which cannot be split; nothing changed.\n", a,
                b, octs);
    return false;
  }

  const int32_t mid = m.nOriVerts;
  std::vector<float> points = m.orivertl;
  for (int k = 0; k < 3; ++k)
    points.push_back((m.orivertl[3 * static_cast<size_t>(a) + static_cast<size_t>(k)] +
                     m.orivertl[3 * static_cast<size_t>(b) + static_cast<size_t>(k)]) /
                    2);

  std::vector<int32_t> edges = m.credgel;
  const int crind = findCreaseEdge(m, a, b);
  if (crind >= 0) {
    // (first end, m) in place of the edge, (second end, m) right after it.
    const int32_t second = edges[2 * static_cast<size_t>(crind) + 1];
    edges[2 * static_cast<size_t>(crind) + 1] = mid;
    edges.insert(edges.begin() + 2 * crind + 2, {second, mid});
  }

  int nFaces = 0, nTets = 0;
  std::vector<int32_t> faceList =
      splitElements(m.crtril, 3, m.nCrTris, kFaceEdges, a, b, mid, nFaces);
  std::vector<int32_t> tetList = splitElements(m.tetl, 4, m.nTets, kTetEdges, a, b, mid, nTets);

  m.orivertl = std::move(points);
  m.nOriVerts = mid + 1;
  m.credgel = std::move(edges);
  m.nCrEdges = static_cast<int>(m.credgel.size() / 2);
  m.crtril = std::move(faceList);
  m.nCrTris = nFaces;
  m.tetl = std::move(tetList);
  m.nTets = nTets;
  return true;
}

void writeSubFile(const VolumeMesh& m, const char* path, const DisplayCube& cube) {
  // Written whole or not at all: a full disk or a crash leaves the old control mesh.
  AtomicFile out(path);
  if (!out.open()) {
    std::printf("Can't open file %s to write. (%s)\n", path, out.error().c_str());
    return;
  }
  std::FILE* const f = out.stream();
  auto section = [f](const std::vector<int32_t>& list, int count, int width) {
    std::fprintf(f, "%d\n", count);
    for (size_t e = 0; e < static_cast<size_t>(count); ++e) {
      for (int k = 0; k < width; ++k)
        std::fprintf(f, width == 1 ? "%d\n" : "%d ",
                     list[static_cast<size_t>(width) * e + static_cast<size_t>(k)]);
      if (width > 1) std::fprintf(f, "\n");
    }
  };
  section(m.crvertl, m.nCrVerts, 1);
  section(m.credgel, m.nCrEdges, 2);
  section(m.crtril, m.nCrTris, 3);
  section(m.tetl, m.nTets, 4);
  section(m.octl, m.nOcts, 6);
  std::fprintf(f, "%d\n", m.nOriVerts);
  // The inverse of the display normalisation, back into the coordinates of the mesh file: in
  // single precision where the float cube serves, as these files have always been written.
  const bool single = cube.floatWorks();
  const float s = 3.0f / numbers::narrow(cube.extent);
  for (size_t v = 0; v < static_cast<size_t>(m.nOriVerts); ++v) {
    for (int k = 0; k < 3; ++k) {
      const float p = m.orivertl[3 * v + static_cast<size_t>(k)];
      const double value = single ? double((p + 1.5f) / s + numbers::narrow(cube.corner[k]))
                                  : (p + 1.5) * cube.extent / 3.0 + cube.corner[k];
      std::fprintf(f, "%f ", value);
    }
    std::fprintf(f, "\n");
  }
  if (!out.commit()) std::printf("Error writing file %s. (%s)\n", path, out.error().c_str());
}

}  // namespace planecut
