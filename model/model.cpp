#include "model/model.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <memory>
#include <unordered_map>

#include "base/progress.h"
#include "io/mapped_file.h"
#include "io/numbers.h"
#include "io/obj_reader.h"
#include "io/off_reader.h"
#include "io/ply_reader.h"
#include "io/stl_reader.h"
#include "io/sub_reader.h"

namespace planecut {

namespace {

// Non-blocking: a FIFO must not stall the load; the reader then refuses what is no regular file.
bool fileOpens(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

using ReaderMaker = std::unique_ptr<MeshReader> (*)(const std::string& path, const Vec3& cropLow,
                                                    const Vec3& cropHigh);

// The mesh types, by the name their file carries. Each prints its format line and makes its
// reader.
struct MeshType {
  const char* extension;  // lower case
  bool cropped;           // the reader keeps only the faces inside the crop box
  ReaderMaker make;
};

const MeshType kMeshTypes[] = {
    {".off", true,
     [](const std::string& path, const Vec3& low, const Vec3& high) -> std::unique_ptr<MeshReader> {
       std::printf("Object File Format.\n");
       return std::make_unique<OffReader>(path, low, high);
     }},
    {".ply", true,
     [](const std::string& path, const Vec3& low, const Vec3& high) -> std::unique_ptr<MeshReader> {
       std::printf("PLY File Format.\n");
       return std::make_unique<PlyReader>(path, low, high);
     }},
    {".sub", false,
     [](const std::string& path, const Vec3&, const Vec3&) -> std::unique_ptr<MeshReader> {
       std::printf("Simplicial Subdivision Format. %s\n", path.c_str());
       return std::make_unique<SubReader>(path);
     }},
    {".stl", true,
     [](const std::string& path, const Vec3& low, const Vec3& high) -> std::unique_ptr<MeshReader> {
       std::printf("STL File Format.\n");
       return std::make_unique<StlReader>(path, low, high);
     }},
    {".obj", true,
     [](const std::string& path, const Vec3& low, const Vec3& high) -> std::unique_ptr<MeshReader> {
       std::printf("OBJ File Format.\n");
       return std::make_unique<ObjReader>(path, low, high);
     }},
};

// The reader of a mesh file: the first type, in table order, whose extension occurs anywhere in
// the file's name, in any case ("a.ply.off" and "A.OFF" are OFF files). Only the name counts,
// not the folders on the way to it. An unknown name prints the accepted types and gives null;
// so does a crop box that holds nothing, before the file is read: no face could be kept.
std::unique_ptr<MeshReader> readerFor(const std::string& path, const Vec3& cropLow,
                                      const Vec3& cropHigh) {
  std::string name = path.substr(path.rfind('/') + 1);
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const MeshType& type : kMeshTypes) {
    if (name.find(type.extension) == std::string::npos) continue;
    for (int k = 0; k < 3 && type.cropped; ++k)
      if (!(cropLow[k] <= cropHigh[k])) {
        std::printf("Mesh %s: the crop box is empty (%c from %g to %g).\n", path.c_str(), "xyz"[k],
                    static_cast<double>(cropLow[k]), static_cast<double>(cropHigh[k]));
        return nullptr;
      }
    return type.make(path, cropLow, cropHigh);
  }
  std::printf("Unknown file format.\n");
  std::string accepted;
  for (const MeshType& type : kMeshTypes)
    accepted += std::string(accepted.empty() ? "" : ", ") + type.extension;
  std::printf("Accepted mesh files: %s, in upper or lower case.\n", accepted.c_str());
  return nullptr;
}

// Keeps only the vertices and triangles of a secondary mesh (reference or companion); a reader
// that failed has printed its message and leaves the counts at 0.
void takeTriangles(PlyReader& reader, int& nVerts, std::vector<float>& verts, int& nTris,
                   std::vector<std::int32_t>& tris) {
  if (reader.failed()) return;
  nVerts = reader.vertexCount();
  nTris = reader.triangleCount();
  std::vector<VertexCell> cells;
  std::vector<std::uint8_t> cellFlags, triFlags, quadFlags;
  std::vector<std::int32_t> quads;
  reader.getGeometry(verts, cells, cellFlags, tris, triFlags, quads, quadFlags);
}

}  // namespace

Model::Model(const std::string& path, const Vec3& cropLow, const Vec3& cropHigh,
             const std::function<void()>& accepted) {
  for (int i = 0; i < 20; ++i) captionTop[i] = captionBottom[i] = " ";
  ProgressTask loading("loading " + path);

  std::unique_ptr<MeshReader> reader = readerFor(path, cropLow, cropHigh);
  if (!reader) return;
  if (dynamic_cast<SubReader*>(reader.get())) isVolume = 1;
  // The reader has printed what went wrong; an empty picture would hide it.
  if (reader->failed()) return;
  readDoneSeconds = steadySeconds();
  const auto stepDone = [&](const char* step) { startupSteps.emplace_back(step, steadySeconds()); };

  // Nothing to show or cut: an empty window would hide that the file holds no mesh.
  const auto noVertices = [&path] { std::printf("Mesh %s has no vertices.\n", path.c_str()); };
  if (!isVolume) {
    if (!readSurface(*reader)) return;
    if (nVerts == 0) {
      noVertices();
      return;
    }
  } else {
    auto& sub = static_cast<SubReader&>(*reader);
    extended = 0;
    sub.readVolumeMesh(controlMesh);
    if (controlMesh.nOriVerts == 0) {
      noVertices();
      return;
    }
    nQuads = 0;
    nVerts = 0;
    nTris = 0;
    subdivide();
    PlyReader ref("ref.ply", Vec3(0, 0, 0), Vec3(1, 1, 1));
    if (ref.isOpen()) takeTriangles(ref, nRefVerts, refVerts, nRefTris, refTris);
    refDistances.assign(static_cast<std::size_t>(nRefVerts), 0.0f);
    showRefPoints = 1;
    showCtrlVerts = 0;
    showPointCloud = 0;
    refDistancesValid = 0;
  }

  if (extended) readExtensions(*reader, path, cropLow, cropHigh);
  stepDone("geometry");

  computeNormals();
  stepDone("normals");
  cubeExtent = reader->boundingCube(cubeCorner);
  for (int k = 0; k < 3; ++k) boundsCorner[k] = numbers::narrow(cubeCorner[k]);
  boundsExtent = numbers::narrow(cubeExtent);
  // Scaling by 3 / 0, or by a cube that is not finite, would turn every coordinate into NaN and
  // leave an empty window.
  bool finiteCube = std::isfinite(cubeExtent);
  for (int k = 0; k < 3; ++k) finiteCube = finiteCube && std::isfinite(cubeCorner[k]);
  if (!finiteCube) {
    std::printf("Mesh %s has coordinates that are not finite numbers.\n", path.c_str());
    return;
  }
  // Finite coordinates whose span does not fit in a float: the plane files, the contour files
  // and the measurements work in the float cube, which such a mesh does not have.
  bool floatCube = std::isfinite(boundsExtent);
  for (int k = 0; k < 3; ++k) floatCube = floatCube && std::isfinite(boundsCorner[k]);
  if (!floatCube) {
    std::printf(
        "Mesh %s: the mesh's extent overflows (its coordinates span more than the float range, "
        "3.4e38).\n",
        path.c_str());
    return;
  }
  if (!(cubeExtent > 0.0)) {
    std::printf("Mesh %s has no extent: all its vertices are at one point.\n", path.c_str());
    return;
  }
  if (!normalise()) {
    std::printf("Mesh %s has coordinates that are not finite numbers.\n", path.c_str());
    return;
  }

  stepDone("normalise");
  if (accepted) accepted();

  attachDisplayMesh();
  // The first contour comes from the full scan; the index that serves the next planes is built
  // meanwhile on the second core (identical contours either way).
  slicePlane.startIndexBuild();
  applyFrame();
  reslice();
  stepDone("slice");
  selectedContour = -1;
  loaded = true;
}

// The index may still be reading the mesh arrays, which go before the plane does; the index
// reads them where they lie even once handed over, so it is waited for first.
Model::~Model() {
  slicePlane.waitForIndexBuild();
  handOverMeshArrays();
}

void Model::handOverMeshArrays() {
  if (!meshArraysReader) return;
  const std::function<void(Model&)> reader = std::move(meshArraysReader);
  meshArraysReader = nullptr;
  reader(*this);
}

bool Model::readSurface(MeshReader& reader) {
  nVerts = reader.vertexCount();
  nTris = reader.triangleCount();
  nQuads = reader.quadCount();
  extended = reader.hasExtensions();
  reader.getGeometry(verts, cubes, cubeprops, tris, triprops, quadinds, quadprops);
  // Fresh arrays of millions of floats: faulted in as huge pages they cost a fraction.
  resizeHuge(vertNormals, verts.size());
  resizeHuge(triNormals, static_cast<std::size_t>(nTris) * 3);
  resizeHuge(quadNormals, static_cast<std::size_t>(nQuads) * 3);
  showRefPoints = 0;
  showCtrlVerts = 0;
  showPointCloud = 1;
  refDistancesValid = 0;
  return true;
}

void Model::readExtensions(MeshReader& reader, const std::string& path, const Vec3& cropLow,
                           const Vec3& cropHigh) {
  cubeQuadNormals.assign(static_cast<std::size_t>(nQuads) * 3, 0.0f);
  nRings = reader.getOpenEdgeRings(rings, ringSizes);
  nIsectEdges = reader.getIntersectionEdges(isectSegments, isectMarks, isectCrossings);
  nExtraVerts = reader.getExtraVertices(extraVerts);
  extraNormals.assign(static_cast<std::size_t>(nExtraVerts), 0.0f);
  findBoundaryEdges();
  std::printf("Boundary edges: %d\n", nBoundaryEdges);

  std::string companion = path + ".ply";
  if (fileOpens(companion)) {
    std::printf("Import file: %s\n", companion.c_str());
    PlyReader imp(companion, cropLow, cropHigh);
    takeTriangles(imp, nImportVerts, importVerts, nImportTris, importTris);
    importTriNormals.assign(static_cast<std::size_t>(nImportTris) * 3, 0.0f);
  }
}

namespace {

// Maps count points (3 floats each) into the display cube, in double precision.
void mapPoints(float* p, std::size_t count, const double corner[3], double s) {
  for (std::size_t i = 0; i < count; ++i)
    for (int k = 0; k < 3; ++k)
      p[3 * i + k] = numbers::narrow(s * (p[3 * i + k] - corner[k]) - 1.5);
}

}  // namespace

bool Model::normalise() {
  rangeMin = Vec3(1.5f, 1.5f, 1.5f);
  rangeMax = Vec3(-1.5f, -1.5f, -1.5f);
  const double s = 3.0 / cubeExtent;
  const double* corner = cubeCorner;
  bool allFinite = true;
  for (int i = 0; i < nVerts; ++i) {
    float* p = &verts[3 * static_cast<std::size_t>(i)];
    for (int k = 0; k < 3; ++k) p[k] = numbers::narrow(s * (p[k] - corner[k]) - 1.5);
    // A PLY scan may hold vertices that are not finite numbers (points it did not capture); no
    // face uses them, and they stay out of the range.
    if (!(std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]))) {
      allFinite = false;
      continue;
    }
    for (int k = 0; k < 3; ++k) {
      if (p[k] < rangeMin[k]) rangeMin[k] = p[k];
      if (p[k] > rangeMax[k]) rangeMax[k] = p[k];
    }
  }
  if (!allFinite) {
    auto usable = [&](const std::vector<std::int32_t>& faces) {
      for (std::int32_t v : faces) {
        const float* p = &verts[3 * static_cast<std::size_t>(v)];
        if (!(std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]))) return false;
      }
      return true;
    };
    if (!usable(tris) || !usable(quadinds)) return false;
  }
  std::printf("Range: (%f, %f, %f) to (%f, %f, %f)\n", rangeMin.x, rangeMin.y, rangeMin.z,
              rangeMax.x, rangeMax.y, rangeMax.z);

  mapPoints(controlMesh.orivertl.data(), static_cast<std::size_t>(controlMesh.nOriVerts), corner,
            s);
  mapPoints(refVerts.data(), static_cast<std::size_t>(nRefVerts), corner, s);
  if (!cubes.empty()) {
    for (VertexCell& c : cubes) {
      mapPoints(&c.x, 1, corner, s);
      c.size = numbers::narrow(c.size * s);
    }
    cubeSize = cubes[0].size / 12.0f;
  }
  for (int r = 0; r < nRings; ++r)
    mapPoints(rings[static_cast<std::size_t>(r)].data(),
              static_cast<std::size_t>(ringSizes[static_cast<std::size_t>(r)]), corner, s);
  for (int e = 0; e < nIsectEdges; ++e) {
    mapPoints(&isectSegments[6 * static_cast<std::size_t>(e)], 2, corner, s);
    mapPoints(&isectCrossings[6 * static_cast<std::size_t>(e)], 1, corner, s);
  }
  mapPoints(extraVerts.data(), static_cast<std::size_t>(nExtraVerts), corner, s);
  mapPoints(importVerts.data(), static_cast<std::size_t>(nImportVerts), corner, s);
  return true;
}

namespace {

// Key of a directed edge (from, to) for the boundary-edge counter.
struct EdgeKeyHash {
  std::size_t operator()(std::uint64_t key) const { return key * 0x9E3779B97F4A7C15ull >> 20; }
};

std::uint64_t pairKey(std::int32_t i, std::int32_t j) {
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(i)) << 32) |
         static_cast<std::uint32_t>(j);
}

}  // namespace

void Model::findBoundaryEdges() {
  // Directed-edge counts in a hash map: a square table of nVerts^2 counters would need tens of
  // gigabytes for a mesh of 100 000 vertices.
  std::unordered_map<std::uint64_t, std::int32_t, EdgeKeyHash> count;
  count.reserve(static_cast<std::size_t>(nQuads) * 4);
  for (int q = 0; q < nQuads; ++q) {
    const std::int32_t* c = &quadinds[4 * static_cast<std::size_t>(q)];
    for (int k = 0; k < 4; ++k) ++count[pairKey(c[k], c[(k + 1) % 4])];
  }
  // Unordered pair (i < j) -> summed count of both directions.
  std::vector<std::pair<std::uint64_t, std::int32_t>> sums;
  sums.reserve(count.size());
  for (const auto& [key, n] : count) {
    auto i = static_cast<std::int32_t>(key >> 32);
    auto j = static_cast<std::int32_t>(key & 0xFFFFFFFFu);
    if (i < j) {
      auto back = count.find(pairKey(j, i));
      sums.push_back({key, n + (back == count.end() ? 0 : back->second)});
    } else if (i > j) {
      if (count.find(pairKey(j, i)) == count.end()) sums.push_back({pairKey(j, i), n});
    }
    // i == j: a degenerate quad edge; the square table's diagonal was never reported either.
  }
  std::vector<std::uint64_t> odd;
  for (const auto& [key, n] : sums)
    if (n % 2 == 1) odd.push_back(key);
  // Signed order of i, then j.
  std::sort(odd.begin(), odd.end(), [](std::uint64_t a, std::uint64_t b) {
    auto ai = static_cast<std::int32_t>(a >> 32), bi = static_cast<std::int32_t>(b >> 32);
    if (ai != bi) return ai < bi;
    return static_cast<std::int32_t>(a & 0xFFFFFFFFu) < static_cast<std::int32_t>(b & 0xFFFFFFFFu);
  });
  nBoundaryEdges = static_cast<int>(odd.size());
  boundaryEdges.resize(odd.size() * 2);
  for (std::size_t e = 0; e < odd.size(); ++e) {
    boundaryEdges[2 * e] = static_cast<std::int32_t>(odd[e] >> 32);
    boundaryEdges[2 * e + 1] = static_cast<std::int32_t>(odd[e] & 0xFFFFFFFFu);
  }
}

void Model::attachDisplayMesh() {
  // Quads are part of the surface: the plane cuts them after the triangles. In an extended file
  // only the quads that are drawn (mark onNew set) belong to it.
  if (!extended) {
    slicePlane.attachMesh(nVerts, verts.data(), nTris, tris.data(), nQuads, quadinds.data());
    return;
  }
  std::vector<std::int32_t> drawn;
  for (int q = 0; q < nQuads; ++q) {
    if (!(quadprops[static_cast<std::size_t>(q)] & kFlagOnNew)) continue;
    const std::int32_t* c = &quadinds[4 * static_cast<std::size_t>(q)];
    drawn.insert(drawn.end(), c, c + 4);
  }
  slicePlane.attachMesh(nVerts, verts.data(), nTris, tris.data(),
                        static_cast<int>(drawn.size() / 4), drawn.data());
}

void Model::reslice() { slicePlane.extractContour(curVerts, curEdges); }

}  // namespace planecut
