/*
 * Builds deterministic triangle meshes and cutting planes for the benchmarks, and moves meshes to
 * and from files. A rippled sphere is sampled on a cube lattice, refined by midpoint splits and
 * scaled into a display cube from -1.5 to 1.5. Vertices are shared by index throughout, while STL
 * output repeats the position of each corner. The writers send their data through one buffered
 * file holder, whose close() decides their return value. Loading goes the other way, from a reader
 * into the same display cube.
 */
#include "bench_meshes.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "io/obj_reader.h"
#include "io/off_reader.h"
#include "io/ply_reader.h"
#include "io/stl_reader.h"
#include "slice/edge_hash.h"

namespace planecut {

namespace {

// Radius of the surface in direction (x, y, z) (a unit vector): a sphere with ripples of a few
// wavelengths, so that cuts are long, wavy closed curves as on a scanned object.
float bumpyRadius(double x, double y, double z) {
  // The radius stays between about 0.81 and 1.36: the ripples take off at most 0.08 + 0.03, and
  // 0.15 * z * y at most 0.075 on a unit vector. Staying above zero keeps the surface from folding
  // through the centre.
  double r = 1.0 + 0.08 * std::sin(5 * x + 1) * std::sin(4 * y + 2) * std::sin(6 * z) +
             0.03 * std::sin(17 * x + 11 * y) * std::cos(13 * z - 7 * y) + 0.25 * x * x -
             0.15 * z * y;
  return static_cast<float>(r);
}

}  // namespace

BenchMesh makeBumpySurface(int k) {
  BenchMesh m;
  const int side = k + 1;
  // Lattice points on the surface of the cube [0, k]^3, numbered on first use.
  std::vector<std::int32_t> id(static_cast<std::size_t>(side) * side * side, -1);
  // Neighbouring cube faces share the lattice points on their common edge, so numbering by
  // position gives both the same vertex and leaves no seam. A surface point has at least one
  // coordinate of -1 or 1 after scaling, so len is at least 1. The reference into id stays valid
  // because id is never resized.
  auto vertex = [&](int x, int y, int z) {
    std::int32_t& v = id[(static_cast<std::size_t>(x) * side + y) * side + z];
    if (v < 0) {
      v = m.vertexCount();
      double d[3] = {2.0 * x / k - 1, 2.0 * y / k - 1, 2.0 * z / k - 1};
      double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      for (double& c : d) c /= len;
      float r = bumpyRadius(d[0], d[1], d[2]);
      for (double c : d) m.verts.push_back(static_cast<float>(r * c));
    }
    return v;
  };
  for (int axis = 0; axis < 3; ++axis) {
    for (int level : {0, k}) {
      const int u = (axis + 1) % 3, w = (axis + 2) % 3;
      for (int i = 0; i < k; ++i)
        for (int j = 0; j < k; ++j) {
          std::int32_t q[4];
          // Corners run round the cell as (0,0), (1,0), (1,1), (0,1) in (u, w); both triangles
          // below share the diagonal q[0]-q[2].
          for (int c = 0; c < 4; ++c) {
            int p[3];
            p[axis] = level;
            p[u] = i + (c == 1 || c == 2);
            p[w] = j + (c >= 2);
            q[c] = vertex(p[0], p[1], p[2]);
          }
          // Outward orientation: u x w points along +axis, so the far face keeps the order.
          if (level == k)
            m.tris.insert(m.tris.end(), {q[0], q[1], q[2], q[0], q[2], q[3]});
          else
            m.tris.insert(m.tris.end(), {q[0], q[2], q[1], q[0], q[3], q[2]});
        }
    }
  }
  return m;
}

BenchMesh subdivideMidpoints(const BenchMesh& m) {
  BenchMesh out;
  out.verts = m.verts;
  // A closed sphere-like mesh of V vertices has 3V - 6 edges, so one midpoint per edge gives 4V -
  // 6 vertices, just under this reserve.
  out.verts.reserve(m.verts.size() * 4);
  out.tris.reserve(m.tris.size() * 4);
  EdgeHash mid;
  std::int32_t next = m.vertexCount();
  // A result equal to next means the edge is new, and its midpoint must then be appended at
  // exactly that index. Neighbouring triangles walk a shared edge in opposite directions, so the
  // split stays closed only if both orders of a and b find the same entry.
  auto midpoint = [&](std::int32_t a, std::int32_t b) {
    std::int32_t v = mid.findOrAdd(a, b, next);
    if (v == next) {
      for (int k = 0; k < 3; ++k)
        out.verts.push_back(0.5f * (m.verts[3 * static_cast<std::size_t>(a) + k] +
                                    m.verts[3 * static_cast<std::size_t>(b) + k]));
      ++next;
    }
    return v;
  };
  for (std::size_t t = 0; t < m.tris.size(); t += 3) {
    std::int32_t a = m.tris[t], b = m.tris[t + 1], c = m.tris[t + 2];
    std::int32_t ab = midpoint(a, b), bc = midpoint(b, c), ca = midpoint(c, a);
    // Three corner children come first, then the middle one, all wound like the parent.
    out.tris.insert(out.tris.end(), {a, ab, ca, ab, b, bc, ca, bc, c, ab, bc, ca});
  }
  return out;
}

BenchMesh makeBenchSurface(int levels, int k) {
  BenchMesh m = makeBumpySurface(k);
  for (int l = 0; l < levels; ++l) m = subdivideMidpoints(m);
  normaliseIntoDisplayCube(m);
  return m;
}

// One scale serves all axes, so only the longest fills -1.5 to 1.5 and the others end sooner. A 2
// x 1 x 1 box gets s = 1.5 and upper ends at 1.5, 0 and 0.
void normaliseIntoDisplayCube(BenchMesh& m) {
  if (m.verts.empty()) return;
  float lo[3] = {m.verts[0], m.verts[1], m.verts[2]};
  float hi[3] = {lo[0], lo[1], lo[2]};
  for (std::size_t i = 0; i < m.verts.size(); i += 3)
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::fmin(lo[k], m.verts[i + k]);
      hi[k] = std::fmax(hi[k], m.verts[i + k]);
    }
  float extent = std::fmax(hi[0] - lo[0], std::fmax(hi[1] - lo[1], hi[2] - lo[2]));
  const float s = 3.0f / extent;
  for (std::size_t i = 0; i < m.verts.size(); i += 3)
    for (int k = 0; k < 3; ++k) m.verts[i + k] = s * (m.verts[i + k] - lo[k]) - 1.5f;
}

namespace {

// A big output buffer: the STL and OBJ files of the benchmark meshes run to gigabytes.
struct OutFile {
  std::FILE* f;
  std::vector<char> buf;
  explicit OutFile(const std::string& path) : f(std::fopen(path.c_str(), "wb")), buf(1 << 22) {
    // setvbuf must come before any other operation on the stream, and buf must outlive it; the
    // destructor body closes f before the members are destroyed.
    if (f) std::setvbuf(f, buf.data(), _IOFBF, buf.size());
  }
  ~OutFile() {
    if (f) std::fclose(f);
  }
  // Buffered data may reach the file only in fclose, so its result counts along with the error
  // flag, which has to be read while the stream is open. Clearing f keeps the destructor from
  // closing it twice.
  bool close() {
    const bool ok = f && std::ferror(f) == 0;
    const bool closed = f && std::fclose(f) == 0;
    f = nullptr;
    return ok && closed;
  }
};

const float* corner(const BenchMesh& m, std::size_t t, int c) {
  return &m.verts[3 * static_cast<std::size_t>(m.tris[3 * t + static_cast<std::size_t>(c)])];
}

}  // namespace

bool writeBinaryStl(const BenchMesh& m, const std::string& path) {
  OutFile out(path);
  if (!out.f) return false;
  char header[80] = "binary STL of the planecut benchmark surface";
  const auto n = static_cast<std::uint32_t>(m.triangleCount());
  std::fwrite(header, 1, 80, out.f);
  std::fwrite(&n, 4, 1, out.f);
  // The normal fills bytes 0-11, the corners start at 12, 24 and 36, and two attribute bytes end
  // the record; normal and attribute keep the zeros set here.
  char rec[50] = {};
  for (std::size_t t = 0; t < n; ++t) {
    for (int c = 0; c < 3; ++c) std::memcpy(rec + 12 + 12 * c, corner(m, t, c), 12);
    std::fwrite(rec, 1, 50, out.f);
  }
  return out.close();
}

bool writeAsciiStl(const BenchMesh& m, const std::string& path) {
  OutFile out(path);
  if (!out.f) return false;
  std::fprintf(out.f, "solid bench\n");
  for (std::size_t t = 0; t < static_cast<std::size_t>(m.triangleCount()); ++t) {
    std::fprintf(out.f, "  facet normal %e %e %e\n    outer loop\n", 0.0, 0.0, 0.0);
    for (int c = 0; c < 3; ++c) {
      const float* p = corner(m, t, c);
      std::fprintf(out.f, "      vertex %e %e %e\n", p[0], p[1], p[2]);
    }
    std::fprintf(out.f, "    endloop\n  endfacet\n");
  }
  std::fprintf(out.f, "endsolid bench\n");
  return out.close();
}

bool writeObj(const BenchMesh& m, const std::string& path) {
  OutFile out(path);
  if (!out.f) return false;
  std::fprintf(out.f, "# planecut benchmark surface\no bench\n");
  for (std::size_t i = 0; i < m.verts.size(); i += 3)
    std::fprintf(out.f, "v %.6f %.6f %.6f\n", m.verts[i], m.verts[i + 1], m.verts[i + 2]);
  // OBJ numbers vertices from 1, hence the + 1.
  for (std::size_t i = 0; i < m.tris.size(); i += 3)
    std::fprintf(out.f, "f %d %d %d\n", m.tris[i] + 1, m.tris[i + 1] + 1, m.tris[i + 2] + 1);
  return out.close();
}

bool loadBenchMesh(const std::string& path, BenchMesh& m) {
  std::unique_ptr<MeshReader> reader;
  const Vec3 low(0, 0, 0), high(1, 1, 1);
  // The first extension found anywhere in the path wins, in the order tested here and with case
  // respected. An unknown one returns before m is touched.
  if (path.find(".off") != std::string::npos)
    reader = std::make_unique<OffReader>(path, low, high);
  else if (path.find(".ply") != std::string::npos)
    reader = std::make_unique<PlyReader>(path, low, high);
  else if (path.find(".stl") != std::string::npos)
    reader = std::make_unique<StlReader>(path, low, high);
  else if (path.find(".obj") != std::string::npos)
    reader = std::make_unique<ObjReader>(path, low, high);
  else
    return false;
  if (reader->failed()) return false;
  std::vector<VertexCell> cubes;
  std::vector<std::uint8_t> cubeprops, triprops, quadprops;
  std::vector<std::int32_t> quads;
  reader->getGeometry(m.verts, cubes, cubeprops, m.tris, triprops, quads, quadprops);
  float corner[3];
  const float s = 3.0f / reader->getBoundingCube(corner);
  for (std::size_t i = 0; i < m.verts.size(); i += 3)
    for (int k = 0; k < 3; ++k) m.verts[i + k] = s * (m.verts[i + k] - corner[k]) - 1.5f;
  return true;
}

std::vector<BenchPlane> protocolPlanes(int count) {
  float n[3] = {0.3f, 0.2f, 1.0f};
  const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  for (float& x : n) x /= len;
  std::vector<BenchPlane> planes;
  for (int i = 0; i < count; ++i) {
    // A count of 5 gives t = -1.2, -0.6, 0, 0.6, 1.2; a single plane passes through the origin,
    // which also avoids dividing by count - 1 = 0.
    const float t =
        count > 1 ? -1.2f + 2.4f * static_cast<float>(i) / static_cast<float>(count - 1) : 0.0f;
    planes.push_back({{t * n[0], t * n[1], t * n[2]}, {n[0], n[1], n[2]}});
  }
  return planes;
}

}  // namespace planecut
