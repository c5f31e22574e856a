#include "io/off_reader.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

#include "io/mapped_file.h"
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

// "nan", "inf" and literals beyond the float range (read as infinite) parse as numbers, but a
// point made of them has no place in the display cube: its normalisation would turn the whole
// picture, or the bounding box it spoils, into NaN.
bool allFinite(const float* p, int n) {
  for (int k = 0; k < n; ++k)
    if (!std::isfinite(p[k])) return false;
  return true;
}
constexpr const char* kNotFinite = "a coordinate is not a finite number";

}  // namespace

OffReader::OffReader(const std::string& path, const Vec3& cropLow, const Vec3& cropHigh)
    : name_(path) {
  MappedFile file(path);
  if (!file.isOpen()) {
    std::printf("Can't open file %s\n", path.c_str());
    failed_ = true;
    return;
  }
  parse(file.text(), cropLow, cropHigh);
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

namespace {

// The first problem found in a range of lines; line 0 means none.
struct ParseError {
  int line = 0;
  const char* what = nullptr;
  void set(int l, const char* w) {
    if (line == 0 || l < line) {
      line = l;
      what = w;
    }
  }
};

// Faces of a run of face lines, in file order, before the crop box is applied.
struct FaceBlock {
  std::vector<std::int32_t> tris;
  std::vector<std::uint8_t> triprops;
  std::vector<std::int32_t> quads;
  std::vector<std::uint8_t> quadprops;
};

// Below this many lines a second thread costs more than it saves.
constexpr int kParallelLines = 200000;

// Parses `count` face lines starting at the scanner's position.
void parseFaces(TextScanner& in, int count, std::int32_t V, bool ext, FaceBlock& out,
                ParseError& err) {
  for (int f = 0; f < count; ++f) {
    in.nextDataLine();  // the structure scan has made sure the line exists and is not too long
    std::int32_t n = 0;
    if (!in.readInt(n)) return err.set(in.lineNumber(), "a face line must start with its vertex count");
    int corners = (n == 3 || n == -3) ? 3 : ((n == 4 || n == -4) ? 4 : 0);
    if (corners == 0) continue;  // other polygons are not part of the format and are skipped
    std::int32_t c[4];
    for (int k = 0; k < corners; ++k) {
      if (!in.readInt(c[k]))
        return err.set(in.lineNumber(), "a face line has fewer vertex indices than its count");
      if (c[k] < 0 || c[k] >= V) return err.set(in.lineNumber(), "vertex index out of range");
    }
    std::uint8_t neg = n < 0 ? kFlagNegative : 0;
    if (corners == 3) {
      out.tris.insert(out.tris.end(), c, c + 3);
      out.triprops.push_back(static_cast<std::uint8_t>(kFlagOnNew | kFlagOnOrig | neg));
    } else {
      // Quad marks onOrig and onNew follow the indices in an extended file; a missing mark is 1.
      std::int32_t onOrig = 1, onNew = 1;
      if (ext && in.readInt(onOrig)) {
        if (!in.readInt(onNew)) onNew = 1;
      } else {
        onOrig = 1;
      }
      out.quads.insert(out.quads.end(), c, c + 4);
      // The flag byte is the low byte of onNew + 2 onOrig (+ 4); unsigned arithmetic gives that
      // byte for any marks a file holds, where int arithmetic could overflow.
      out.quadprops.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(onNew) +
                                                        2u * static_cast<std::uint32_t>(onOrig) +
                                                        neg));
    }
  }
}

// Keeps the faces of `block` whose corners are all inside, appending them to the outputs.
void appendInside(const FaceBlock& block, const std::vector<std::uint8_t>* inside,
                  std::vector<std::int32_t>& tris, std::vector<std::uint8_t>& triprops,
                  std::vector<std::int32_t>& quads, std::vector<std::uint8_t>& quadprops) {
  if (!inside) {
    tris.insert(tris.end(), block.tris.begin(), block.tris.end());
    triprops.insert(triprops.end(), block.triprops.begin(), block.triprops.end());
    quads.insert(quads.end(), block.quads.begin(), block.quads.end());
    quadprops.insert(quadprops.end(), block.quadprops.begin(), block.quadprops.end());
    return;
  }
  const auto& in = *inside;
  for (std::size_t t = 0; t < block.triprops.size(); ++t) {
    const std::int32_t* c = &block.tris[3 * t];
    if (in[c[0]] && in[c[1]] && in[c[2]]) {
      tris.insert(tris.end(), c, c + 3);
      triprops.push_back(block.triprops[t]);
    }
  }
  for (std::size_t q = 0; q < block.quadprops.size(); ++q) {
    const std::int32_t* c = &block.quads[4 * q];
    if (in[c[0]] && in[c[1]] && in[c[2]] && in[c[3]]) {
      quads.insert(quads.end(), c, c + 4);
      quadprops.push_back(block.quadprops[q]);
    }
  }
}

}  // namespace

bool OffReader::parseVertices(TextScanner& in, int count, bool ext) {
  for (int i = 0; i < count; ++i) {
    in.nextDataLine();  // the structure scan has made sure the line exists and is not too long
    float* p = &verts_[3 * static_cast<std::size_t>(i)];
    if (!in.readFloat(p[0]) || !in.readFloat(p[1]) || !in.readFloat(p[2]))
      return fail(in.lineNumber(), "a vertex line needs three coordinates");
    if (!allFinite(p, 3)) return fail(in.lineNumber(), kNotFinite);
    if (ext) {
      VertexCell& c = cubes_[static_cast<std::size_t>(i)];
      std::int32_t flag = 0;
      if (!in.readFloat(c.x) || !in.readFloat(c.y) || !in.readFloat(c.z) ||
          !in.readFloat(c.size) || !in.readInt(flag))
        return fail(in.lineNumber(), "an extended vertex line needs eight fields");
      if (!allFinite(&c.x, 1) || !allFinite(&c.y, 1) || !allFinite(&c.z, 1) ||
          !allFinite(&c.size, 1))
        return fail(in.lineNumber(), kNotFinite);
      cubeprops_[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(flag);
    }
  }
  return true;
}

void OffReader::parse(std::string_view text, const Vec3& cropLow, const Vec3& cropHigh) {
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

  // Structure scan: find where the vertex and face lines stand (and reject a file that ends
  // early or has an overlong line) before any number is parsed, so that the two halves of the
  // work can run on two threads.
  const TextScanner vertexStart = in;
  TextScanner scan = in;
  bool ext = X != 0;
  for (int i = 0; i < V; ++i) {
    if (!scan.nextDataLine()) {
      fail(scan.lineNumber(), "the file ends before all vertices are read");
      return;
    }
    if (scan.tooLong()) {
      fail(scan.lineNumber(), "line longer than 1023 characters");
      return;
    }
    // A non-zero third header number is often an edge count: only a vertex line with the eight
    // fields of the extended layout makes the file extended.
    if (i == 0 && ext && scan.countTokens() < 8) ext = false;
  }
  const TextScanner faceStart = scan;
  // Every kStride-th face line position, to split the faces where the bytes are balanced.
  constexpr int kStride = 4096;
  std::vector<TextScanner> marks;
  for (int f = 0; f < F; ++f) {
    if (f % kStride == 0) marks.push_back(scan);
    if (!scan.nextDataLine()) {
      fail(scan.lineNumber(), "the file ends before all faces are read");
      return;
    }
    if (scan.tooLong()) {
      fail(scan.lineNumber(), "line longer than 1023 characters");
      return;
    }
  }
  const TextScanner afterFaces = scan;

  nVerts_ = V;
  nFaceLines_ = F;
  resizeHuge(verts_, static_cast<std::size_t>(V) * 3);
  if (ext) {
    cubes_.resize(static_cast<std::size_t>(V));
    cubeprops_.resize(static_cast<std::size_t>(V));
  }

  // The second thread takes the faces from the mark nearest the byte midpoint of all vertex
  // and face lines; the first parses the vertices and the faces before that mark.
  int split = F;
  if (static_cast<std::int64_t>(V) + F >= kParallelLines && !marks.empty()) {
    std::size_t mid = (vertexStart.offset() + afterFaces.offset()) / 2;
    std::size_t m = 0;
    while (m + 1 < marks.size() && marks[m + 1].offset() <= mid) ++m;
    split = static_cast<int>(m) * kStride;
  }
  FaceBlock head, tail;
  head.tris.reserve(static_cast<std::size_t>(split) * 3);
  adviseHugePages(head.tris.data(), static_cast<std::size_t>(split) * 3 * sizeof(std::int32_t));
  ParseError headErr, tailErr;
  std::thread worker;
  if (split < F) {
    worker = std::thread([&, split] {
      TextScanner part = marks[static_cast<std::size_t>(split / kStride)];
      tail.tris.reserve(static_cast<std::size_t>(F - split) * 3);
      adviseHugePages(tail.tris.data(),
                      static_cast<std::size_t>(F - split) * 3 * sizeof(std::int32_t));
      parseFaces(part, F - split, V, ext, tail, tailErr);
    });
  }
  TextScanner part = vertexStart;
  bool verticesOk = parseVertices(part, V, ext);
  if (verticesOk) {
    part = faceStart;
    parseFaces(part, split, V, ext, head, headErr);
  }
  if (worker.joinable()) worker.join();
  if (!verticesOk) return;

  for (int i = 0; i < V; ++i) {
    const float* p = &verts_[3 * static_cast<std::size_t>(i)];
    for (int k = 0; k < 3; ++k) {
      // The first vertex sets both corners; later ones move a corner only when strictly beyond.
      if (i == 0 || p[k] < boxLow_[k]) boxLow_[k] = p[k];
      if (i == 0 || p[k] > boxHigh_[k]) boxHigh_[k] = p[k];
    }
  }
  extension_ = ext ? X : 0;
  extent_ = boxHigh_[0] - boxLow_[0];
  if (boxHigh_[1] - boxLow_[1] > extent_) extent_ = boxHigh_[1] - boxLow_[1];
  if (boxHigh_[2] - boxLow_[2] > extent_) extent_ = boxHigh_[2] - boxLow_[2];
  std::printf("Vertices: %d Faces: %d\n", V, F);

  ParseError faceErr = headErr;
  if (tailErr.line) faceErr.set(tailErr.line, tailErr.what);
  if (faceErr.line) {
    fail(faceErr.line, faceErr.what);
    return;
  }

  // Crop box in double precision: fractions 0 and 1 then give exactly the bounding box, where
  // single-precision arithmetic could land just inside it and drop the faces of extreme vertices.
  double lo[3], hi[3];
  for (int k = 0; k < 3; ++k) {
    double span = static_cast<double>(boxHigh_[k]) - static_cast<double>(boxLow_[k]);
    lo[k] = boxLow_[k] + span * cropLow[k];
    hi[k] = boxLow_[k] + span * cropHigh[k];
  }
  std::vector<std::uint8_t> inside(static_cast<std::size_t>(V));
  bool allInside = true;
  for (int i = 0; i < V; ++i) {
    const float* p = &verts_[3 * static_cast<std::size_t>(i)];
    bool in3 = true;
    for (int k = 0; k < 3; ++k) in3 = in3 && p[k] >= lo[k] && p[k] <= hi[k];
    inside[static_cast<std::size_t>(i)] = in3;
    allInside = allInside && in3;
  }
  const std::vector<std::uint8_t>* filter = allInside ? nullptr : &inside;
  if (!filter && tail.triprops.empty() && tail.quadprops.empty()) {
    tris_ = std::move(head.tris);
    triprops_ = std::move(head.triprops);
    quads_ = std::move(head.quads);
    quadprops_ = std::move(head.quadprops);
  } else {
    std::size_t nt = head.triprops.size() + tail.triprops.size();
    tris_.reserve(nt * 3);
    adviseHugePages(tris_.data(), nt * 3 * sizeof(std::int32_t));
    appendInside(head, filter, tris_, triprops_, quads_, quadprops_);
    appendInside(tail, filter, tris_, triprops_, quads_, quadprops_);
  }
  nTris_ = static_cast<int>(triprops_.size());
  nQuads_ = static_cast<int>(quadprops_.size());
  std::printf("Triangles: %d Quads: %d\n", nTris_, nQuads_);

  if (!ext) return;
  in = afterFaces;

  auto readPoint = [&](float* p) {
    if (!in.nextDataLine()) return fail(in.lineNumber(), "the file ends inside a section");
    if (in.tooLong()) return fail(in.lineNumber(), "line longer than 1023 characters");
    if (!in.readFloat(p[0]) || !in.readFloat(p[1]) || !in.readFloat(p[2]))
      return fail(in.lineNumber(), "a point line needs three coordinates");
    if (!allFinite(p, 3)) return fail(in.lineNumber(), kNotFinite);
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
      if (!allFinite(s, 6) || !allFinite(x, 6)) {
        fail(in.lineNumber(), kNotFinite);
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
