// The mesh passes from vertex buffers (see mesh_buffers.h).
#include "render/mesh_buffers.h"

#include <epoxy/gl.h>
#include <meshoptimizer.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <thread>
#include <utility>
#include <vector>

#include "io/mapped_file.h"
#include "model/mesh_job.h"
#include "model/model.h"
#include "render/draw_frame.h"
#include "render/mesh_emit.h"
#include "render/mesh_shader.h"

namespace planecut {

namespace {

// A recording larger than this is not kept in buffers: the surface is drawn in immediate mode.
constexpr std::size_t kMaxRecordedBytes = std::size_t(1) << 30;

// What the display-mesh arrays were when they were uploaded.
struct ArraysKey {
  std::uint64_t generation = ~std::uint64_t(0);
  const void* ptr[5] = {};
  std::size_t size[5] = {};
  bool operator==(const ArraysKey& o) const {
    return generation == o.generation && std::memcmp(ptr, o.ptr, sizeof ptr) == 0 &&
           std::memcmp(size, o.size, sizeof size) == 0;
  }
  bool operator!=(const ArraysKey& o) const { return !(*this == o); }
};

ArraysKey arraysKey(const Model& m) {
  ArraysKey k;
  k.generation = m.drawGeneration;
  const void* p[5] = {m.verts.data(), m.vertNormals.data(), m.tris.data(), m.quadinds.data(),
                      m.quadprops.data()};
  const std::size_t s[5] = {m.verts.size(), m.vertNormals.size(), m.tris.size(),
                            m.quadinds.size(), m.quadprops.size()};
  std::memcpy(k.ptr, p, sizeof p);
  std::memcpy(k.size, s, sizeof s);
  return k;
}

// Everything that decides the stream of emitMesh, besides the arrays.
struct StreamKey {
  ArraysKey arrays;
  int values[13] = {};
  bool operator==(const StreamKey& o) const {
    return arrays == o.arrays && std::memcmp(values, o.values, sizeof values) == 0;
  }
};

StreamKey streamKey(const Model& m, int pass) {
  StreamKey k;
  k.arrays = arraysKey(m);
  const int v[13] = {pass,          m.meshDrawMode,   m.extended,  m.smoothNormals, m.colorByProps,
                     m.colorIndex,  m.clipHalf,       m.faceFlipMode, m.cullFaces,   m.cubeFilter,
                     m.showVertColors, m.nExtraVerts, m.nImportTris};
  std::memcpy(k.values, v, sizeof v);
  return k;
}

// Records the stream as vertex arrays, one batch per begin/end. A colour or normal that is the
// same for every vertex of a batch is kept as a single value. Colours are written per vertex only
// from the first batch whose colour changes between its vertices on: most streams have one colour
// per batch, and writing (and then comparing) one for every corner of a large mesh cost more than
// the positions.
struct RecordOut {
  struct Batch {
    Prim prim;
    std::size_t first = 0, count = 0;
    bool colourArray = false;  // per-vertex colours in colours[first ..]
    bool colourSet = false;    // some colour was set before the batch's vertices
    float colour[3] = {0, 0, 0};
    bool normalSet = false;  // the vertices carry normals
  };
  std::vector<float> positions, normals, colours;
  std::vector<Batch> batches;
  float colour[3] = {0, 0, 0}, normal_[3] = {0, 0, 1};
  bool colourSet = false, normalSet = false;
  // A batch mixing vertices with and without a normal cannot be drawn from arrays.
  bool mixed = false;
  // colours holds one colour per vertex recorded so far.
  bool coloursPerVertex = false;
  // The current batch's vertices so far all have its colour.
  bool batchUniform = true;

  void begin(Prim p) {
    Batch b;
    b.prim = p;
    b.first = positions.size() / 3;
    batches.push_back(b);
    batchUniform = true;
  }
  void end() {
    Batch& b = batches.back();
    b.count = positions.size() / 3 - b.first;
    // A batch of one colour needs no colour array.
    b.colourArray = !batchUniform;
  }
  // From now on every vertex keeps its colour; the earlier ones get their batch's.
  void colourEveryVertex() {
    const std::size_t n = positions.size() / 3;
    colours.reserve(positions.capacity());
    colours.resize(3 * n);
    for (const Batch& b : batches) {
      const std::size_t last = &b == &batches.back() ? n : b.first + b.count;
      for (std::size_t i = b.first; i < last; ++i)
        std::memcpy(&colours[3 * i], b.colour, sizeof b.colour);
    }
    coloursPerVertex = true;
  }
  void color(const float* c) {
    std::memcpy(colour, c, sizeof colour);
    colourSet = true;
  }
  void normal(const float* n) { normal(n[0], n[1], n[2]); }
  void normal(float x, float y, float z) {
    normal_[0] = x;
    normal_[1] = y;
    normal_[2] = z;
    normalSet = true;
  }
  void vertex(const float* p) { vertex(p[0], p[1], p[2]); }
  void vertex(float x, float y, float z) {
    Batch& b = batches.back();
    const std::size_t i = positions.size() / 3;
    if (i == b.first) {
      b.colourSet = colourSet;
      b.normalSet = normalSet;
      std::memcpy(b.colour, colour, sizeof b.colour);
    } else {
      if (b.colourSet != colourSet || b.normalSet != normalSet) mixed = true;
      if (batchUniform && std::memcmp(b.colour, colour, sizeof colour) != 0) {
        batchUniform = false;
        if (!coloursPerVertex) colourEveryVertex();
      }
    }
    // Every vertex keeps a normal (and, once they vary, a colour), so that all arrays are
    // numbered alike; the ones that no batch needs are not uploaded.
    positions.insert(positions.end(), {x, y, z});
    normals.insert(normals.end(), normal_, normal_ + 3);
    if (coloursPerVertex) colours.insert(colours.end(), colour, colour + 3);
  }
};

// Counts the vertices of the stream, to refuse a recording that would be too large before
// allocating it.
struct CountOut {
  std::size_t vertices = 0;
  void begin(Prim) {}
  void end() {}
  void color(const float*) {}
  void normal(const float*) {}
  void normal(float, float, float) {}
  void vertex(const float*) { ++vertices; }
  void vertex(float, float, float) { ++vertices; }
};

GLenum glPrim(Prim p) { return p == Prim::Triangles ? GL_TRIANGLES : GL_QUADS; }

// Clustering the vertices folds some of the reduced triangles over: wound against the vertex
// normals they are lit with, they face away where their neighbours face the viewer and two-sided
// lighting shades them from behind, dark pinholes all over the surface. Each triangle is turned
// to agree with the sum of its corners' normals, so that the reduced surface shows the side the
// full one shows.
void orientByNormals(const MeshJob::Arrays& mesh, unsigned int* tris, std::size_t indexCount) {
  if (!mesh.normals || !mesh.verts) return;
  const float* p = mesh.verts;
  const float* nrm = mesh.normals;
  for (std::size_t t = 0; t + 2 < indexCount; t += 3) {
    unsigned int* c = tris + t;
    const float* a = p + 3 * std::size_t(c[0]);
    const float* b = p + 3 * std::size_t(c[1]);
    const float* d = p + 3 * std::size_t(c[2]);
    const float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const float v[3] = {d[0] - a[0], d[1] - a[1], d[2] - a[2]};
    const float g[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                        u[0] * v[1] - u[1] * v[0]};
    float dot = 0;
    for (int k = 0; k < 3; ++k) {
      const float* n = nrm + 3 * std::size_t(c[k]);
      dot += g[0] * n[0] + g[1] * n[1] + g[2] * n[2];
    }
    if (dot < 0) std::swap(c[1], c[2]);
  }
}

// PLANECUT_REDUCED_HOLD=FILE (for tests): the reduced set is built only once FILE exists, so that
// a test sees the frames drawn while it is being built whatever the machine's speed.
void holdForTests() {
  const char* file = std::getenv("PLANECUT_REDUCED_HOLD");
  if (!file || !*file) return;
  while (access(file, F_OK) != 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

// The reduced set of a large mesh, on the job's thread. Sloppy simplification: a picture that
// keeps the shape while the view moves. (The simplification that keeps the topology took 25-50
// full frames.)
std::vector<std::uint32_t> reduceMesh(const MeshJob::Arrays& a) {
  holdForTests();
  const std::size_t indexCount = 3 * a.nTris;
  // The simplifier may write as many indices as it reads, but writes about the target: left
  // untouched, the rest of this block never becomes resident (a vector would zero it all, 12
  // bytes per triangle of the full mesh).
  std::unique_ptr<unsigned int[]> out(new unsigned int[indexCount]);
  const std::size_t n = meshopt_simplifySloppy(
      out.get(), reinterpret_cast<const unsigned int*>(a.tris), indexCount, a.verts, a.nVerts,
      3 * sizeof(float), 3 * static_cast<std::size_t>(MeshBuffers::kReducedTo), 1.0f, nullptr);
  orientByNormals(a, out.get(), n);
  return std::vector<std::uint32_t>(out.get(), out.get() + n);
}

// Uploads size bytes into a new or reused buffer; false when the library ran out of memory.
bool upload(GLuint& buffer, GLenum target, const void* data, std::size_t size) {
  if (!buffer) glGenBuffers(1, &buffer);
  while (glGetError() != GL_NO_ERROR) {
  }
  glBindBuffer(target, buffer);
  glBufferData(target, static_cast<GLsizeiptr>(size), size ? data : nullptr, GL_STATIC_DRAW);
  const bool ok = glGetError() == GL_NO_ERROR;
  glBindBuffer(target, 0);
  return ok;
}

}  // namespace

struct MeshBuffers::Impl {
  int support = -1;  // -1 unknown, 0 none, 1 buffers

  // Display-mesh arrays, uploaded on first use after each change.
  ArraysKey meshKey;
  bool meshFailed = false;  // the indexed passes of this mesh did not fit
  bool said = false;        // the fallback of this mesh has been said
  GLuint posBuf = 0, normalBuf = 0, triBuf = 0, quadPosBuf = 0, quadNormalBuf = 0;
  bool havePos = false, haveNormals = false, haveTris = false, haveQuads = false;
  bool haveQuadNormals = false;
  GLsizei triIndexCount = 0, quadVertexCount = 0;
  int lastShownQuad = -1;
  std::vector<std::uint8_t> quadStarts;  // the corner each shown quad is sent from
  // The part of the full indexed passes drawn (setPart); partEnd < 0: all of them.
  long partFirst = 0, partEnd = -1;
  // The reduced triangles, drawn while the view moves, built on a thread of their own; while
  // they are being built, the point cloud stands in for them (standInDrawn says a draw did so).
  bool reduced = false, haveReduced = false, reducedFailed = false, standInDrawn = false;
  GLuint reducedBuf = 0;
  GLsizei reducedIndexCount = 0;
  MeshJob reducedJob;
  MeshShader shader;
  // The normal immediate mode leaves after the smooth pass: that of the last vertex sent.
  bool smoothLastNormal = false;
  float lastNormal[3] = {0, 0, 0};

  // Recorded streams of the other passes: one per pass.
  struct Recording {
    bool valid = false, tooLarge = false;
    StreamKey key;
    GLuint posBuf = 0, normalBuf = 0, colourBuf = 0;
    std::vector<RecordOut::Batch> batches;
    bool endColourSet = false, endNormalSet = false;
    float endColour[3] = {0, 0, 0}, endNormal[3] = {0, 0, 0};
  } recorded[2];

  bool supported() {
    if (support < 0) {
      support = (epoxy_gl_version() >= 15 || epoxy_has_gl_extension("GL_ARB_vertex_buffer_object"))
                    ? 1
                    : 0;
      if (!support)
        std::printf("Vertex buffers are not available: the mesh is drawn in immediate mode.\n");
    }
    return support == 1;
  }

  void sayTooLarge() {
    if (!said)
      std::printf("The mesh does not fit in vertex buffers: it is drawn in immediate mode.\n");
    said = true;
  }
  // The indexed passes of this mesh failed: they stay in immediate mode until it changes.
  void tooLarge() {
    sayTooLarge();
    meshFailed = true;
  }

  void syncMesh(const Model& m) {
    const ArraysKey k = arraysKey(m);
    if (k == meshKey) return;
    meshKey = k;
    meshFailed = said = reducedFailed = false;
    havePos = haveNormals = haveTris = haveQuads = haveQuadNormals = haveReduced = false;
    for (Recording& r : recorded) r.valid = r.tooLarge = false;
  }

  bool ensurePositions(const Model& m) {
    if (!havePos)
      havePos = upload(posBuf, GL_ARRAY_BUFFER, m.verts.data(), m.verts.size() * sizeof(float));
    return havePos;
  }
  bool ensureNormals(const Model& m) {
    if (!haveNormals)
      haveNormals = upload(normalBuf, GL_ARRAY_BUFFER, m.vertNormals.data(),
                           m.vertNormals.size() * sizeof(float));
    return haveNormals;
  }
  bool ensureFaces(const Model& m) {
    if (!haveTris) {
      triIndexCount = 3 * m.nTris;
      haveTris = upload(triBuf, GL_ELEMENT_ARRAY_BUFFER, m.tris.data(),
                        static_cast<std::size_t>(triIndexCount) * sizeof(std::int32_t));
      if (!haveTris) return false;
    }
    if (!haveQuads) {
      // Quads are sent vertex by vertex, as immediate mode sends them (from the same corner):
      // an indexed quad may be split into triangles along the other diagonal, which shades it
      // differently.
      std::vector<float> pos;
      lastShownQuad = -1;
      quadStarts.clear();
      for (int q = 0; q < m.nQuads; ++q) {
        if (!mesh_emit::quadShown(m.quadprops, q)) continue;
        lastShownQuad = q;
        const std::int32_t* quad = &m.quadinds[4 * std::size_t(q)];
        const int start = mesh_emit::quadStart(m.verts, quad, false);
        quadStarts.push_back(static_cast<std::uint8_t>(start));
        for (int k = 0; k < 4; ++k) {
          const float* p = mesh_emit::at3(m.verts, mesh_emit::quadCorner(quad, start, k));
          pos.insert(pos.end(), p, p + 3);
        }
      }
      quadVertexCount = static_cast<GLsizei>(pos.size() / 3);
      haveQuads = upload(quadPosBuf, GL_ARRAY_BUFFER, pos.data(), pos.size() * sizeof(float));
      // The last vertex immediate mode sends in the smooth pass: the last shown quad's, else the
      // last triangle's.
      smoothLastNormal = false;
      std::int32_t last = -1;
      if (lastShownQuad >= 0)
        last = mesh_emit::quadCorner(&m.quadinds[4 * std::size_t(lastShownQuad)],
                                     quadStarts.back(), 3);
      else if (m.nTris > 0)
        last = m.tris[3 * std::size_t(m.nTris) - 1];
      if (last >= 0 && 3 * static_cast<std::size_t>(last) + 2 < m.vertNormals.size()) {
        std::memcpy(lastNormal, &m.vertNormals[3 * static_cast<std::size_t>(last)],
                    sizeof lastNormal);
        smoothLastNormal = true;
      }
    }
    return haveQuads;
  }

  bool ensureQuadNormals(const Model& m) {
    if (!haveQuadNormals) {
      std::vector<float> nrm;
      nrm.reserve(3 * static_cast<std::size_t>(quadVertexCount));
      std::size_t shown = 0;
      for (int q = 0; q <= lastShownQuad; ++q) {
        if (!mesh_emit::quadShown(m.quadprops, q)) continue;
        const std::int32_t* quad = &m.quadinds[4 * std::size_t(q)];
        const int start = quadStarts[shown++];
        for (int k = 0; k < 4; ++k) {
          const float* n = mesh_emit::at3(m.vertNormals, mesh_emit::quadCorner(quad, start, k));
          nrm.insert(nrm.end(), n, n + 3);
        }
      }
      haveQuadNormals =
          upload(quadNormalBuf, GL_ARRAY_BUFFER, nrm.data(), nrm.size() * sizeof(float));
    }
    return haveQuadNormals;
  }

  // Whether the reduced set of these arrays is uploaded (done here once its build is).
  bool ensureReduced(const Model& m) {
    if (haveReduced || reducedFailed) return haveReduced;
    if (const std::vector<std::uint32_t>* r = reducedJob.result(m)) {
      reducedIndexCount = static_cast<GLsizei>(r->size());
      haveReduced =
          upload(reducedBuf, GL_ELEMENT_ARRAY_BUFFER, r->data(), r->size() * sizeof(unsigned));
      reducedFailed = !haveReduced;
      // The copy is in the buffer now.
      if (haveReduced) reducedJob.reset();
    } else if (reducedJob.failed(m)) {
      reducedFailed = true;
    }
    return haveReduced;
  }
  // A reduced draw shows the stand-in: the set is not there yet (a failed build draws the full
  // mesh instead, as without the set).
  bool standIn(const Model& m) { return !ensureReduced(m) && !reducedFailed; }
  void drawStandIn(const Model& m) {
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_POINT_BIT);
    glDisable(GL_LIGHTING);
    drawPointCloud(m);
    glPopAttrib();
    standInDrawn = true;
  }

  // The indexed draw of the display mesh's triangles and shown quads.
  void drawIndexed(bool withNormals, bool useReduced = false) {
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glDisableClientState(GL_COLOR_ARRAY);
    glEnableClientState(GL_VERTEX_ARRAY);
    glBindBuffer(GL_ARRAY_BUFFER, posBuf);
    glVertexPointer(3, GL_FLOAT, 0, nullptr);
    if (withNormals) {
      glEnableClientState(GL_NORMAL_ARRAY);
      glBindBuffer(GL_ARRAY_BUFFER, normalBuf);
      glNormalPointer(GL_FLOAT, 0, nullptr);
    } else {
      glDisableClientState(GL_NORMAL_ARRAY);
    }
    // The primitives drawn: triangles [0, nTri) then quads [nTri, nTri + nQuad), or a part.
    const long nTri = triIndexCount / 3, nQuad = quadVertexCount / 4;
    long first = 0, end = nTri + nQuad;
    if (!useReduced && partEnd >= 0) {
      first = std::min(std::max(partFirst, 0L), end);
      end = std::min(std::max(partEnd, first), end);
    }
    const long triFirst = std::min(first, nTri), triEnd = std::min(end, nTri);
    const long quadFirst = std::max(first, nTri) - nTri, quadEnd = std::max(end, nTri) - nTri;
    if (useReduced && reducedIndexCount > 0) {
      glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, reducedBuf);
      glDrawElements(GL_TRIANGLES, reducedIndexCount, GL_UNSIGNED_INT, nullptr);
    } else if (triEnd > triFirst) {
      glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, triBuf);
      glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(3 * (triEnd - triFirst)), GL_UNSIGNED_INT,
                     reinterpret_cast<const void*>(3 * triFirst * sizeof(std::int32_t)));
    }
    if (quadEnd > quadFirst) {
      glBindBuffer(GL_ARRAY_BUFFER, quadPosBuf);
      glVertexPointer(3, GL_FLOAT, 0, nullptr);
      if (withNormals) {
        glBindBuffer(GL_ARRAY_BUFFER, quadNormalBuf);
        glNormalPointer(GL_FLOAT, 0, nullptr);
      }
      glDrawArrays(GL_QUADS, static_cast<GLint>(4 * quadFirst),
                   static_cast<GLsizei>(4 * (quadEnd - quadFirst)));
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glPopClientAttrib();
  }

  bool record(const Model& m, int pass, Recording& r) {
    CountOut count;
    mesh_emit::emitMesh(m, pass, count);
    // Position, normal and colour of every vertex at most.
    if (count.vertices * 9 * sizeof(float) > kMaxRecordedBytes) return false;
    RecordOut out;
    try {
      // Tens of megabytes for a big point cloud: untouched, so huge pages can still back them.
      for (std::vector<float>* a : {&out.positions, &out.normals}) {
        a->reserve(3 * count.vertices);
        adviseHugePages(a->data(), a->capacity() * sizeof(float));
      }
      mesh_emit::emitMesh(m, pass, out);
    } catch (const std::bad_alloc&) {
      return false;
    }
    if (out.mixed) return false;
    bool anyNormals = false, anyColours = false;
    for (const RecordOut::Batch& b : out.batches) {
      anyNormals = anyNormals || (b.normalSet && b.count > 0);
      anyColours = anyColours || b.colourArray;
    }
    if (!anyNormals) std::vector<float>().swap(out.normals);
    if (!anyColours) std::vector<float>().swap(out.colours);
    if (!upload(r.posBuf, GL_ARRAY_BUFFER, out.positions.data(),
                out.positions.size() * sizeof(float)) ||
        !upload(r.normalBuf, GL_ARRAY_BUFFER, out.normals.data(),
                out.normals.size() * sizeof(float)) ||
        !upload(r.colourBuf, GL_ARRAY_BUFFER, out.colours.data(),
                out.colours.size() * sizeof(float)))
      return false;
    r.batches = std::move(out.batches);
    r.endColourSet = out.colourSet;
    r.endNormalSet = out.normalSet;
    std::memcpy(r.endColour, out.colour, sizeof r.endColour);
    std::memcpy(r.endNormal, out.normal_, sizeof r.endNormal);
    return true;
  }

  void drawRecorded(const Recording& r) {
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glEnableClientState(GL_VERTEX_ARRAY);
    glBindBuffer(GL_ARRAY_BUFFER, r.posBuf);
    glVertexPointer(3, GL_FLOAT, 0, nullptr);
    for (const RecordOut::Batch& b : r.batches) {
      if (b.count == 0) continue;
      if (b.normalSet) {
        glEnableClientState(GL_NORMAL_ARRAY);
        glBindBuffer(GL_ARRAY_BUFFER, r.normalBuf);
        glNormalPointer(GL_FLOAT, 0, nullptr);
      } else {
        glDisableClientState(GL_NORMAL_ARRAY);
      }
      if (b.colourArray) {
        glEnableClientState(GL_COLOR_ARRAY);
        glBindBuffer(GL_ARRAY_BUFFER, r.colourBuf);
        glColorPointer(3, GL_FLOAT, 0, nullptr);
      } else {
        glDisableClientState(GL_COLOR_ARRAY);
        if (b.colourSet) glColor3fv(b.colour);
      }
      glDrawArrays(glPrim(b.prim), static_cast<GLint>(b.first), static_cast<GLsizei>(b.count));
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glPopClientAttrib();
    // Immediate mode leaves the last colour and normal current; the outline pass takes its
    // specular light from that normal.
    if (r.endColourSet) glColor3fv(r.endColour);
    if (r.endNormalSet) glNormal3fv(r.endNormal);
  }
};

MeshBuffers::MeshBuffers() : impl_(new Impl) {}
MeshBuffers::~MeshBuffers() = default;

namespace {

// How a pass draws: the outline and the smooth one-colour surface are indexed draws over the
// vertex arrays, the flat one-colour surface of stored faces the shader's draw of the same
// indices (draw() falls back when the quads or the GL state are not the shader's), and every
// other choice is recorded from the immediate-mode stream.
enum class PassDraw { Outline, Smooth, Flat, Recorded };

PassDraw passDraw(const Model& m, int pass) {
  const bool ownSurface = !(m.meshDrawMode == 1 && m.extended && !m.quadprops.empty()) &&
                          !(m.meshDrawMode == 0 && m.extended) &&
                          !(m.meshDrawMode == 3 && m.extended);
  if (!ownSurface) return PassDraw::Recorded;
  if (pass == 1) return PassDraw::Outline;
  const bool haveFlags = !m.triprops.empty() && !m.quadprops.empty();
  const bool vertexColours =
      m.showVertColors && m.vertColors.size() == 3 * static_cast<std::size_t>(m.nVerts);
  if (pass != 0 || vertexColours || (m.colorByProps && haveFlags)) return PassDraw::Recorded;
  if (m.smoothNormals) return PassDraw::Smooth;
  if (m.faceFlipMode == 0 && !m.clipHalf &&
      m.triNormals.size() >= 3 * static_cast<std::size_t>(m.nTris))
    return PassDraw::Flat;
  return PassDraw::Recorded;
}

}  // namespace

long MeshBuffers::partPrimitives(const Model& m, int pass) {
  Impl& d = *impl_;
  if (m.meshDrawMode < 0 || !d.supported()) return -1;
  d.syncMesh(m);
  const PassDraw how = passDraw(m, pass);
  const bool flat = how == PassDraw::Flat;
  if (d.meshFailed || how == PassDraw::Recorded) return -1;
  if (!d.ensurePositions(m) || !d.ensureFaces(m) ||
      (pass == 0 && !flat && (!d.ensureNormals(m) || !d.ensureQuadNormals(m))))
    return -1;
  if (flat && d.quadVertexCount != 0) return -1;
  return d.triIndexCount / 3 + d.quadVertexCount / 4;
}

void MeshBuffers::setPart(long first, long end) {
  impl_->partFirst = first;
  impl_->partEnd = end;
}

bool MeshBuffers::draw(const Model& m, int pass) {
  Impl& d = *impl_;
  if (m.meshDrawMode < 0) return true;
  if (!d.supported()) return false;
  d.syncMesh(m);
  const PassDraw how = passDraw(m, pass);

  const bool reduced = d.reduced && reducible(m);
  if (how == PassDraw::Outline && !d.meshFailed) {
    if (!d.ensurePositions(m) || !d.ensureFaces(m)) return d.tooLarge(), false;
    // The point cloud that stands in for the reduced surface has no outline.
    if (reduced && d.standIn(m)) return true;
    d.drawIndexed(false, reduced && d.ensureReduced(m));
    return true;
  }
  if (how == PassDraw::Smooth && !d.meshFailed) {
    if (!d.ensurePositions(m) || !d.ensureNormals(m) || !d.ensureFaces(m) ||
        !d.ensureQuadNormals(m))
      return d.tooLarge(), false;
    if (reduced && d.standIn(m)) return d.drawStandIn(m), true;
    glColor3fv(mesh_emit::kPalette[0]);
    const bool fromReduced = reduced && d.ensureReduced(m);
    // The reduced set's folds turn some triangles' backs to the viewer where their normals
    // face it: lit by the normal's side, they show the surface's shade instead of dark spots.
    if (fromReduced) d.shader.begin(MeshShader::Kind::ReducedSmooth);
    d.drawIndexed(true, fromReduced);
    d.shader.end();
    if (d.smoothLastNormal) glNormal3fv(d.lastNormal);
    return true;
  }
  // One colour over face normals, every face as stored: the shader takes each fragment's face
  // normal from the positions, so no normal per corner is needed. Quads keep their own path:
  // a bent quad is lit with one normal for both of its triangles.
  if (how == PassDraw::Flat && !d.meshFailed) {
    if (!d.ensurePositions(m) || !d.ensureFaces(m)) return d.tooLarge(), false;
    if (d.quadVertexCount == 0) {
      if (reduced && d.standIn(m)) return d.drawStandIn(m), true;
      glColor3fv(mesh_emit::paletteColour(m.colorIndex));
      const bool fromReduced = reduced && d.ensureReduced(m);
      if (d.shader.begin(MeshShader::Kind::Flat)) {
        d.drawIndexed(false, fromReduced);
        d.shader.end();
        // Immediate mode leaves the last face's normal current.
        if (m.nTris > 0) glNormal3fv(&m.triNormals[3 * (static_cast<std::size_t>(m.nTris) - 1)]);
        return true;
      }
      // Drawn in parts but the state is not the shader's: the first part draws the whole
      // surface the fixed way below, the others nothing, so the picture is still complete.
      if (!fromReduced && d.partEnd >= 0 && d.partFirst > 0) return true;
    }
  }

  Impl::Recording& r = d.recorded[pass == 1 ? 1 : 0];
  const StreamKey key = streamKey(m, pass);
  if (!r.valid || !(r.key == key)) {
    if (r.tooLarge && r.key == key) return false;
    r.key = key;
    r.valid = d.record(m, pass, r);
    r.tooLarge = !r.valid;
    if (!r.valid) {
      r.batches.clear();
      d.sayTooLarge();
      return false;
    }
  }
  d.drawRecorded(r);
  return true;
}

void MeshBuffers::setReduced(bool reduced) { impl_->reduced = reduced; }

void MeshBuffers::startReduced(Model& m) {
  Impl& d = *impl_;
  if (!reducible(m) || m.meshDrawMode < 0 || !d.supported()) return;
  d.syncMesh(m);
  if (d.haveReduced || d.reducedFailed || d.reducedJob.startedFor(m)) return;
  // One build at a time: one for arrays that have gone finishes first.
  if (d.reducedJob.running()) return;
  d.reducedJob.start(m, reduceMesh);
}

bool MeshBuffers::reducedPending(const Model& m) {
  Impl& d = *impl_;
  if (!reducible(m) || !d.supported()) return false;
  d.syncMesh(m);
  return d.standIn(m);
}

bool MeshBuffers::takeStandInDrawn() {
  const bool drawn = impl_->standInDrawn;
  impl_->standInDrawn = false;
  return drawn;
}

bool MeshBuffers::reducible(const Model& m) { return m.nTris >= kReducedFrom; }

void MeshBuffers::release() {
  Impl& d = *impl_;
  d.shader.release();
  GLuint bufs[] = {d.posBuf, d.normalBuf, d.triBuf, d.quadPosBuf, d.quadNormalBuf, d.reducedBuf};
  for (GLuint b : bufs)
    if (b) glDeleteBuffers(1, &b);
  d.posBuf = d.normalBuf = d.triBuf = d.quadPosBuf = d.quadNormalBuf = d.reducedBuf = 0;
  for (Impl::Recording& r : d.recorded) {
    GLuint rb[] = {r.posBuf, r.normalBuf, r.colourBuf};
    for (GLuint b : rb)
      if (b) glDeleteBuffers(1, &b);
    r = Impl::Recording();
  }
  d.meshKey = ArraysKey();
  d.havePos = d.haveNormals = d.haveTris = d.haveQuads = d.haveQuadNormals = d.haveReduced = false;
  d.reducedFailed = false;
}

}  // namespace planecut
