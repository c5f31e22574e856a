#include "io/off_reader.h"

#include <cstdio>
#include <cstring>

#include "io/text_scanner.h"

namespace planecut {

namespace {

// Shortest text a record can take ("0 0 0\n" for a point); a count that needs more bytes than
// the file has is rejected before anything is allocated for it.
constexpr std::size_t kMinPointBytes = 6;
constexpr std::size_t kMinFaceBytes = 2;
constexpr std::size_t kMinIsectBytes = 32;

bool fits(std::int64_t count, std::size_t minBytes, std::size_t available) {
  return count >= 0 && static_cast<std::uint64_t>(count) * minBytes <= available;
}

}  // namespace

OffReader::OffReader(const std::string& path, const Vec3& cropLow, const Vec3& cropHigh)
    : name_(path) {
  std::string text;
  if (!readWholeFile(path, text)) {
    std::printf("Can't open file %s\n", path.c_str());
    failed_ = true;
    return;
  }
  parse(text, cropLow, cropHigh);
}

OffReader::OffReader(const std::string& name, std::string text, const Vec3& cropLow,
                     const Vec3& cropHigh)
    : name_(name) {
  parse(text, cropLow, cropHigh);
}

void OffReader::reset() {
  nVerts_ = nTris_ = nQuads_ = nFaceLines_ = extension_ = nIsect_ = nExtra_ = 0;
  extent_ = 0.0f;
  for (int k = 0; k < 3; ++k) boxLow_[k] = boxHigh_[k] = 0.0f;
  verts_ = {};
  cubes_ = {};
  cubeprops_ = {};
  tris_ = {};
  triprops_ = {};
  quads_ = {};
  quadprops_ = {};
  rings_ = {};
  ringSizes_ = {};
  isectSegments_ = {};
  isectMarks_ = {};
  isectCrossings_ = {};
  extra_ = {};
}

bool OffReader::fail(int line, const char* what) {
  std::printf("Error reading %s, line %d: %s\n", name_.c_str(), line, what);
  failed_ = true;
  reset();
  return false;
}

void OffReader::parse(const std::string& text, const Vec3& cropLow, const Vec3& cropHigh) {
  TextScanner in(text);
  const std::size_t size = text.size();

  // Header: the counts stand on the line after the keyword line, or on the keyword line itself
  // ("OFF V F E").
  if (!in.nextDataLine()) {
    fail(in.lineNumber(), "the file holds no header");
    return;
  }
  if (in.tooLong()) {
    fail(in.lineNumber(), "line longer than 1023 characters");
    return;
  }
  std::int32_t V = 0, F = 0, X = 0;
  in.skipToken();
  bool countsOnFirst = in.readInt(V) && in.readInt(F);
  if (countsOnFirst) {
    if (!in.readInt(X)) X = 0;
  } else {
    if (!in.nextDataLine() || in.tooLong()) {
      fail(in.lineNumber(), "missing vertex and face counts");
      return;
    }
    if (!in.readInt(V) || !in.readInt(F)) {
      fail(in.lineNumber(), "missing vertex and face counts");
      return;
    }
    if (!in.readInt(X)) X = 0;
  }
  if (!fits(V, kMinPointBytes, size) || !fits(F, kMinFaceBytes, size)) {
    fail(in.lineNumber(), "vertex or face count is negative or larger than the file can hold");
    return;
  }

  // Vertices.
  nVerts_ = V;
  nFaceLines_ = F;
  verts_.resize(static_cast<std::size_t>(V) * 3);
  bool ext = X != 0;
  for (int i = 0; i < V; ++i) {
    if (!in.nextDataLine()) {
      fail(in.lineNumber(), "the file ends before all vertices are read");
      return;
    }
    if (in.tooLong()) {
      fail(in.lineNumber(), "line longer than 1023 characters");
      return;
    }
    // A non-zero third header number is often an edge count: only a vertex line with the eight
    // fields of the extended layout makes the file extended.
    if (i == 0 && ext && in.countTokens() < 8) ext = false;
    float* p = &verts_[3 * static_cast<std::size_t>(i)];
    if (!in.readFloat(p[0]) || !in.readFloat(p[1]) || !in.readFloat(p[2])) {
      fail(in.lineNumber(), "a vertex line needs three coordinates");
      return;
    }
    if (ext) {
      if (i == 0) {
        cubes_.resize(static_cast<std::size_t>(V));
        cubeprops_.resize(static_cast<std::size_t>(V));
      }
      VertexCell& c = cubes_[static_cast<std::size_t>(i)];
      std::int32_t flag = 0;
      if (!in.readFloat(c.x) || !in.readFloat(c.y) || !in.readFloat(c.z) ||
          !in.readFloat(c.size) || !in.readInt(flag)) {
        fail(in.lineNumber(), "an extended vertex line needs eight fields");
        return;
      }
      cubeprops_[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(flag);
    }
    if (i == 0) {
      for (int k = 0; k < 3; ++k) boxLow_[k] = boxHigh_[k] = p[k];
    } else {
      for (int k = 0; k < 3; ++k) {
        if (p[k] < boxLow_[k]) boxLow_[k] = p[k];
        if (p[k] > boxHigh_[k]) boxHigh_[k] = p[k];
      }
    }
  }
  extension_ = ext ? X : 0;
  extent_ = boxHigh_[0] - boxLow_[0];
  if (boxHigh_[1] - boxLow_[1] > extent_) extent_ = boxHigh_[1] - boxLow_[1];
  if (boxHigh_[2] - boxLow_[2] > extent_) extent_ = boxHigh_[2] - boxLow_[2];
  std::printf("Vertices: %d Faces: %d\n", V, F);

  // Crop box in double precision: fractions 0 and 1 then give exactly the bounding box, where
  // single-precision arithmetic could land just inside it and drop the faces of extreme vertices.
  double lo[3], hi[3];
  for (int k = 0; k < 3; ++k) {
    double span = static_cast<double>(boxHigh_[k]) - static_cast<double>(boxLow_[k]);
    lo[k] = boxLow_[k] + span * cropLow[k];
    hi[k] = boxLow_[k] + span * cropHigh[k];
  }
  std::vector<std::uint8_t> inside(static_cast<std::size_t>(V));
  for (int i = 0; i < V; ++i) {
    const float* p = &verts_[3 * static_cast<std::size_t>(i)];
    bool in3 = true;
    for (int k = 0; k < 3; ++k) in3 = in3 && p[k] >= lo[k] && p[k] <= hi[k];
    inside[static_cast<std::size_t>(i)] = in3;
  }

  // Faces: only those with every vertex inside are kept, in file order.
  for (int f = 0; f < F; ++f) {
    if (!in.nextDataLine()) {
      fail(in.lineNumber(), "the file ends before all faces are read");
      return;
    }
    if (in.tooLong()) {
      fail(in.lineNumber(), "line longer than 1023 characters");
      return;
    }
    std::int32_t n = 0;
    if (!in.readInt(n)) {
      fail(in.lineNumber(), "a face line must start with its vertex count");
      return;
    }
    int corners = (n == 3 || n == -3) ? 3 : ((n == 4 || n == -4) ? 4 : 0);
    if (corners == 0) continue;  // other polygons are not part of the format and are skipped
    std::int32_t c[4];
    bool all = true;
    for (int k = 0; k < corners; ++k) {
      if (!in.readInt(c[k])) {
        fail(in.lineNumber(), "a face line has fewer vertex indices than its count");
        return;
      }
      if (c[k] < 0 || c[k] >= V) {
        fail(in.lineNumber(), "vertex index out of range");
        return;
      }
      all = all && inside[static_cast<std::size_t>(c[k])];
    }
    std::uint8_t neg = n < 0 ? kFlagNegative : 0;
    if (corners == 3) {
      if (!all) continue;
      tris_.insert(tris_.end(), c, c + 3);
      triprops_.push_back(static_cast<std::uint8_t>(kFlagOnNew | kFlagOnOrig | neg));
    } else {
      std::int32_t onOrig = 1, onNew = 1;
      if (ext && in.readInt(onOrig)) {
        if (!in.readInt(onNew)) onNew = 1;
      } else {
        onOrig = 1;
      }
      if (!all) continue;
      quads_.insert(quads_.end(), c, c + 4);
      quadprops_.push_back(static_cast<std::uint8_t>(onNew + 2 * onOrig + neg));
    }
  }
  nTris_ = static_cast<int>(triprops_.size());
  nQuads_ = static_cast<int>(quadprops_.size());
  std::printf("Triangles: %d Quads: %d\n", nTris_, nQuads_);

  if (!ext) return;

  auto readPoint = [&](float* p) {
    if (!in.nextDataLine()) return fail(in.lineNumber(), "the file ends inside a section");
    if (in.tooLong()) return fail(in.lineNumber(), "line longer than 1023 characters");
    if (!in.readFloat(p[0]) || !in.readFloat(p[1]) || !in.readFloat(p[2]))
      return fail(in.lineNumber(), "a point line needs three coordinates");
    return true;
  };
  auto remaining = [&] { return size - in.offset(); };

  // Rings of open edges. A section whose count line is missing (the file ended) is empty, and
  // so are the sections after it.
  bool more = in.nextDataLine();
  std::int32_t R = 0;
  if (more) {
    if (!in.readInt(R) || !fits(R, kMinFaceBytes, remaining())) {
      fail(in.lineNumber(), "bad ring count");
      return;
    }
    rings_.resize(static_cast<std::size_t>(R));
    ringSizes_.resize(static_cast<std::size_t>(R));
    for (int r = 0; r < R; ++r) {
      std::int32_t k = 0;
      if (!in.nextDataLine() || !in.readInt(k) || !fits(k, kMinPointBytes, remaining())) {
        fail(in.lineNumber(), "bad ring size");
        return;
      }
      ringSizes_[static_cast<std::size_t>(r)] = k;
      rings_[static_cast<std::size_t>(r)].resize(static_cast<std::size_t>(k) * 3);
      for (int i = 0; i < k; ++i)
        if (!readPoint(&rings_[static_cast<std::size_t>(r)][3 * static_cast<std::size_t>(i)]))
          return;
    }
  }
  std::printf("Rings of open edges: %d\n", R);

  // Intersection edges.
  more = more && in.nextDataLine();
  std::int32_t E = 0;
  if (more) {
    if (!in.readInt(E) || !fits(E, kMinIsectBytes, remaining())) {
      fail(in.lineNumber(), "bad intersection edge count");
      return;
    }
    isectSegments_.resize(static_cast<std::size_t>(E) * 6);
    isectMarks_.resize(static_cast<std::size_t>(E) * 4);
    isectCrossings_.resize(static_cast<std::size_t>(E) * 6);
    for (int e = 0; e < E; ++e) {
      float* s = &isectSegments_[6 * static_cast<std::size_t>(e)];
      std::int32_t* m = &isectMarks_[4 * static_cast<std::size_t>(e)];
      float* x = &isectCrossings_[6 * static_cast<std::size_t>(e)];
      bool ok = in.nextDataLine() && !in.tooLong();
      for (int k = 0; ok && k < 6; ++k) ok = in.readFloat(s[k]);
      for (int k = 0; ok && k < 4; ++k) ok = in.readInt(m[k]);
      for (int k = 0; ok && k < 6; ++k) ok = in.readFloat(x[k]);
      if (!ok) {
        fail(in.lineNumber(), "an intersection edge line needs sixteen fields");
        return;
      }
      if (x[3] == 0.0f && x[4] == 0.0f && x[5] == 0.0f) x[5] = 1.0f;
    }
  }
  nIsect_ = E;
  std::printf("Intersection edges: %d\n", E);

  // Extra vertices: used as a triangle list; the triangle count is only reported.
  more = more && in.nextDataLine();
  if (more) {
    std::int32_t nv = 0, nt = 0;
    if (!in.readInt(nv) || !fits(nv, kMinPointBytes, remaining())) {
      fail(in.lineNumber(), "bad extra vertex count");
      return;
    }
    if (!in.readInt(nt)) nt = 0;
    extra_.resize(static_cast<std::size_t>(nv) * 3);
    for (int i = 0; i < nv; ++i)
      if (!readPoint(&extra_[3 * static_cast<std::size_t>(i)])) return;
    nExtra_ = nv;
    std::printf("%d vertices and %d triangles\n", nv, nt);
  }
}

void OffReader::getGeometry(std::vector<float>& verts, std::vector<VertexCell>& cubes,
                            std::vector<std::uint8_t>& cubeprops, std::vector<std::int32_t>& tris,
                            std::vector<std::uint8_t>& triprops, std::vector<std::int32_t>& quads,
                            std::vector<std::uint8_t>& quadprops) {
  verts = std::move(verts_);
  cubes = std::move(cubes_);
  cubeprops = std::move(cubeprops_);
  tris = std::move(tris_);
  triprops = std::move(triprops_);
  quads = std::move(quads_);
  quadprops = std::move(quadprops_);
}

float OffReader::getBoundingCube(float corner[3]) {
  for (int k = 0; k < 3; ++k) corner[k] = boxLow_[k];
  return extent_;
}

int OffReader::getOpenEdgeRings(std::vector<std::vector<float>>& rings,
                                std::vector<std::int32_t>& ringSizes) {
  rings = std::move(rings_);
  ringSizes = std::move(ringSizes_);
  return static_cast<int>(ringSizes.size());
}

int OffReader::getIntersectionEdges(std::vector<float>& segments,
                                    std::vector<std::int32_t>& marks,
                                    std::vector<float>& crossings) {
  segments = std::move(isectSegments_);
  marks = std::move(isectMarks_);
  crossings = std::move(isectCrossings_);
  return nIsect_;
}

int OffReader::getExtraVertices(std::vector<float>& points) {
  points = std::move(extra_);
  return nExtra_;
}

}  // namespace planecut
