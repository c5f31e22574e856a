#include "io/off_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "io/mapped_file.h"
#include "io/polygon_triangulation.h"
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

// A line of exactly three integers (a comment may follow them): the count line "V F X".
bool isCountLine(std::string_view line) {
  int fields = 0;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && TextScanner::isBlank(line[i])) ++i;
    if (i == line.size() || line[i] == '#') break;
    if (line[i] == '-' || line[i] == '+') ++i;
    const std::size_t digits = i;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9') ++i;
    if (i == digits || (i < line.size() && !TextScanner::isBlank(line[i])) || ++fields > 3)
      return false;
  }
  return fields == 3;
}

}  // namespace

OffReader::Threading OffReader::threading;
bool OffReader::directLines = true;

OffReader::OffReader(const std::string& path, const Vec3& cropLow, const Vec3& cropHigh)
    : name_(path) {
  MappedFile file(path);
  if (!file.isOpen()) {
    std::printf("Can't open file %s: %s\n", path.c_str(), file.error().c_str());
    failed_ = true;
    return;
  }
  if (hasCrLineEnds(file.text())) {
    std::string text(file.text());
    crToLf(text);
    parse(text, cropLow, cropHigh);
    return;
  }
  parse(file.text(), cropLow, cropHigh);
}

OffReader::OffReader(const std::string& name, std::string text, const Vec3& cropLow,
                     const Vec3& cropHigh)
    : name_(name) {
  if (hasCrLineEnds(text)) crToLf(text);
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

// The line-level pieces of the reader; a named namespace, since the parser class that holds
// some of them is a friend of OffReader.
namespace offlines {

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

// Where a data line starts: data lines and physical lines before it, and its byte offset.
struct LineMark {
  std::int64_t index;
  int linesBefore;
  std::size_t offset;
};

// The lines of a byte range that starts at a line start, classified exactly as
// TextScanner::nextDataLine classifies them.
struct RangeScan {
  std::int64_t dataLines = 0;
  int lines = 0;                // physical lines
  std::int64_t firstLong = -1;  // first data line longer than the limit, counted in the range
  int firstLongLine = 0;        // its physical line number in the range, 1-based
  std::vector<LineMark> marks;  // every stride-th data line, counted in the range
};

// Classifies the one line that starts at `pos` and returns where the next line starts.
std::size_t scanLine(const char* base, std::size_t pos, std::size_t end, std::int64_t stride,
                     std::int64_t& nextMark, RangeScan& out) {
  const char* p = base + pos;
  const char* stop = detail::findLineEnd(p, base + end);
  const bool nl = stop < base + end;
  const std::size_t lineEnd = static_cast<std::size_t>(stop - base);
  std::size_t len = lineEnd - pos;
  ++out.lines;
  if (len > 0 && p[len - 1] == '\r') --len;
  std::size_t first = 0;
  while (first < len && TextScanner::isBlank(p[first])) ++first;
  if (first < len && p[first] != '#') {
    if (out.dataLines == nextMark) {
      out.marks.push_back({out.dataLines, out.lines - 1, pos});
      nextMark += stride;
    }
    if (len > TextScanner::kMaxLine && out.firstLong < 0) {
      out.firstLong = out.dataLines;
      out.firstLongLine = out.lines;
    }
    ++out.dataLines;
  }
  return nl ? lineEnd + 1 : end;
}

#if defined(__SSE2__)
// A byte that may start a line the chunked scan counts: a line that starts with a blank, '#' or
// its own end needs the per-line classification.
bool plainStart(char c) { return !TextScanner::isBlank(c) && c != '#' && c != '\n'; }

// Sixteen bytes at a time over lines that start with a byte of data and are short, which is
// nearly every line of a large file: such lines are counted a whole chunk at a time. Starts at
// `lineStart`, a line whose first byte is data, and returns the start of the first line it did
// not count. Anything else in a chunk (a line that starts with a blank or '#', is empty, or may be
// too long) stops it before that chunk, and scanLine takes over.
std::size_t scanChunks(const char* base, std::size_t lineStart, std::size_t end,
                       std::int64_t stride, std::int64_t& nextMark, RangeScan& out) {
  const __m128i newline = _mm_set1_epi8('\n');
  std::size_t q = lineStart;
  // The byte after a chunk is looked at too: it starts a line when the chunk ends in a newline.
  while (end - q >= 17) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + q));
    const __m128i isNewline = _mm_cmpeq_epi8(chunk, newline);
    const unsigned nl = static_cast<unsigned>(_mm_movemask_epi8(isNewline));
    if (nl == 0) {
      if (q + 16 - lineStart > TextScanner::kMaxLine) break;
      q += 16;
      continue;
    }
    if (q + static_cast<unsigned>(__builtin_ctz(nl)) - lineStart > TextScanner::kMaxLine) break;
    // Blanks, '#' and line ends: bytes that must not follow a newline here.
    const __m128i blankish = _mm_and_si128(_mm_cmpgt_epi8(chunk, _mm_set1_epi8('\t' - 1)),
                                           _mm_cmplt_epi8(chunk, _mm_set1_epi8('\r' + 1)));
    const __m128i odd =
        _mm_or_si128(_mm_or_si128(blankish, _mm_cmpeq_epi8(chunk, _mm_set1_epi8(' '))),
                     _mm_cmpeq_epi8(chunk, _mm_set1_epi8('#')));
    const unsigned oddAfter = !plainStart(base[q + 16]);
    const unsigned oddBytes = static_cast<unsigned>(_mm_movemask_epi8(odd)) | (oddAfter << 16);
    if ((nl << 1) & oddBytes) break;
    // Each newline completes a data line; the first of them started at lineStart. Counted
    // with a byte sum: without a popcount instruction in the baseline instruction set,
    // __builtin_popcount is a library call.
    const __m128i ones = _mm_and_si128(isNewline, _mm_set1_epi8(1));
    const __m128i sums = _mm_sad_epu8(ones, _mm_setzero_si128());
    const int n = _mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4);
    while (out.dataLines + n > nextMark) {
      const std::int64_t k = nextMark - out.dataLines;
      std::size_t start = lineStart;
      if (k > 0) {
        unsigned bits = nl;
        for (std::int64_t j = 1; j < k; ++j) bits &= bits - 1;
        start = q + static_cast<unsigned>(__builtin_ctz(bits)) + 1;
      }
      out.marks.push_back({nextMark, out.lines + static_cast<int>(k), start});
      nextMark += stride;
    }
    out.dataLines += n;
    out.lines += n;
    lineStart = q + static_cast<unsigned>(31 - __builtin_clz(nl)) + 1;
    q += 16;
  }
  return lineStart;
}
#endif

void scanRange(std::string_view text, std::size_t begin, std::size_t end, std::int64_t stride,
               bool chunked, RangeScan& out) {
  const char* base = text.data();
  std::size_t pos = begin;
  std::int64_t nextMark = 0;  // a counter, not a division per line: this runs per line
  while (pos < end) {
#if defined(__SSE2__)
    if (chunked && plainStart(base[pos])) {
      pos = scanChunks(base, pos, end, stride, nextMark, out);
      if (pos >= end) break;
    }
#else
    (void)chunked;
#endif
    pos = scanLine(base, pos, end, stride, nextMark, out);
  }
}

// What one thread parsed of a run of data lines. Vertices go straight to their place; so do
// triangles, packed from the slot of the run's first face line; quads are rare and go to lists
// of their own.
struct LineRun {
  std::int32_t* tris = nullptr;
  std::uint8_t* triprops = nullptr;
  std::int64_t nTris = 0;
  std::vector<std::int32_t> quads;
  std::vector<std::uint8_t> quadprops;
  // The fan triangles of polygon lines (five or more corners): a polygon may need more room
  // than its one line has in the triangle array, so its triangles wait here with the number of
  // the run's triangles before them, and are put in their place when the runs are joined.
  std::vector<std::int32_t> fanTris;
  std::vector<std::uint8_t> fanProps;
  std::vector<std::int64_t> fanAt;
  // Where each polygon's fan starts in fanTris, and its corner count: the fans are cut again in
  // the polygons' planes once every vertex is read.
  struct Polygon {
    std::size_t at;
    std::size_t corners;
  };
  std::vector<Polygon> polygons;
  FannedPolygons fanned;              // polygons that stay fans although they may fold over
  std::vector<std::int32_t> corners;  // the indices of the polygon line being read
  ParseError err;
  bool inVertices = false;  // the error stands on a vertex line
};

struct VertexArrays {
  float* verts;
  VertexCell* cubes;
  std::uint8_t* cubeprops;
};

bool parseVertex(TextScanner& in, std::size_t i, bool ext, const VertexArrays& out,
                 ParseError& err) {
  float* p = &out.verts[3 * i];
  if (!in.readFloat(p[0]) || !in.readFloat(p[1]) || !in.readFloat(p[2])) {
    err.set(in.lineNumber(), "a vertex line needs three coordinates");
    return false;
  }
  if (!allFinite(p, 3)) {
    err.set(in.lineNumber(), kNotFinite);
    return false;
  }
  if (ext) {
    VertexCell& c = out.cubes[i];
    std::int32_t flag = 0;
    if (!in.readFloat(c.x) || !in.readFloat(c.y) || !in.readFloat(c.z) || !in.readFloat(c.size) ||
        !in.readInt(flag)) {
      err.set(in.lineNumber(), "an extended vertex line needs eight fields");
      return false;
    }
    if (!allFinite(&c.x, 1) || !allFinite(&c.y, 1) || !allFinite(&c.z, 1) ||
        !allFinite(&c.size, 1)) {
      err.set(in.lineNumber(), kNotFinite);
      return false;
    }
    out.cubeprops[i] = static_cast<std::uint8_t>(flag);
  }
  return true;
}

// Reads the vertex indices of a face line into `out.corners`, each in 0 .. V-1.
bool readCorners(TextScanner& in, std::int64_t count, std::int32_t V, LineRun& out) {
  out.corners.clear();
  for (std::int64_t k = 0; k < count; ++k) {
    std::int32_t c = 0;
    if (!in.readInt(c)) {
      out.err.set(in.lineNumber(), "a face line has fewer vertex indices than its count");
      return false;
    }
    if (c < 0 || c >= V) {
      out.err.set(in.lineNumber(), "vertex index out of range");
      return false;
    }
    out.corners.push_back(c);
  }
  return true;
}

// A face line: a triangle, a quad, or a polygon of five or more corners, which is cut into
// triangles with the triangle flag: for now into the fan (c0, ci, ci+1), which cutPolygons
// replaces with the polygon's own triangles. Counts below 3 name no face and the line is skipped.
bool parseFace(TextScanner& in, std::int32_t V, bool ext, LineRun& out) {
  std::int32_t n = 0;
  if (!in.readInt(n)) {
    out.err.set(in.lineNumber(), "a face line must start with its vertex count");
    return false;
  }
  const std::int64_t count = n < 0 ? -static_cast<std::int64_t>(n) : n;
  if (count < 3) return true;
  if (!readCorners(in, count, V, out)) return false;
  const std::int32_t* c = out.corners.data();
  const std::uint8_t neg = n < 0 ? kFlagNegative : 0;
  const auto triFlag = static_cast<std::uint8_t>(kFlagOnNew | kFlagOnOrig | neg);
  if (count == 3) {
    std::int32_t* t = out.tris + 3 * out.nTris;
    t[0] = c[0];
    t[1] = c[1];
    t[2] = c[2];
    out.triprops[out.nTris++] = triFlag;
    return true;
  }
  if (count > 4) {
    out.polygons.push_back({out.fanTris.size(), static_cast<std::size_t>(count)});
    for (std::int64_t i = 1; i + 1 < count; ++i) {
      const std::int32_t t[3] = {c[0], c[i], c[i + 1]};
      out.fanTris.insert(out.fanTris.end(), t, t + 3);
      out.fanProps.push_back(triFlag);
      out.fanAt.push_back(out.nTris);
    }
    return true;
  }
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
                                                    2u * static_cast<std::uint32_t>(onOrig) + neg));
  return true;
}

const char* skipBlanks(const char* q, const char* end) {
  while (q < end && TextScanner::isBlank(*q)) ++q;
  return q;
}

// Where the line that holds q ends and the next begins; fields past the ones a line needs are
// ignored, as the general reader ignores them.
const char* nextLineStart(const char* q, const char* end) {
  q = skipBlanks(q, end);
  if (q < end && *q == '\n') return q + 1;
  const char* nl = detail::findLineEnd(q, end);
  return nl < end ? nl + 1 : end;
}

// One to seven digits, the indices of any mesh that fits in memory.
const char* directIndex(const char* q, const char* end, std::uint32_t& v) {
  if (end - q < 8) return nullptr;
  const int n = detail::digitRun8(q, v);
  return n == 0 || n == 8 ? nullptr : q + n;
}

// The two shapes nearly every line of a large file has, read straight from the text: a vertex
// line of three plain decimals and a triangle line "3 a b c" with indices in range. Fields may
// not run across a line end, since no digit, sign or blank is a line break. Returns the start of
// the next line, or null for anything else (leading blanks, comments, other number forms,
// quads, errors), which the general line reader then reads from the line's start, so both
// paths give the same result.
const char* directVertex(const char* p, const char* end, float* xyz) {
  const char* q = p;
  for (int k = 0; k < 3; ++k) {
    if (k > 0) {
      if (q == end || !TextScanner::isBlank(*q)) return nullptr;
      q = skipBlanks(q, end);
    }
    if (!detail::fastDecimal(q, end, end, xyz[k])) return nullptr;
  }
  return nextLineStart(q, end);
}

const char* directTriangle(const char* p, const char* end, std::uint32_t V, LineRun& out) {
  std::uint32_t n = 0, c[3];
  const char* q = directIndex(p, end, n);
  if (q == nullptr || n != 3) return nullptr;
  for (int k = 0; k < 3; ++k) {
    if (q == end || !TextScanner::isBlank(*q)) return nullptr;
    q = directIndex(skipBlanks(q, end), end, c[k]);
    if (q == nullptr || c[k] >= V) return nullptr;
  }
  std::int32_t* t = out.tris + 3 * out.nTris;
  t[0] = static_cast<std::int32_t>(c[0]);
  t[1] = static_cast<std::int32_t>(c[1]);
  t[2] = static_cast<std::int32_t>(c[2]);
  out.triprops[out.nTris++] = static_cast<std::uint8_t>(kFlagOnNew | kFlagOnOrig);
  return nextLineStart(q, end);
}

// Parses data lines [from, to) from `in`, whose next data line is `from`: lines before V are
// vertices, the others faces. The structure scan has made sure that the lines exist and are
// not too long. Stops at the first error.
void parseRun(TextScanner in, std::int64_t from, std::int64_t to, std::int32_t V, bool ext,
              const VertexArrays& verts, LineRun& out) {
  const char* const base = in.text().data();
  const char* const end = base + in.text().size();
  const char* p = base + in.offset();
  int line = in.lineNumber();
  const bool direct = OffReader::directLines;
  for (std::int64_t i = from; i < to; ++i) {
    if (direct) {
      const char* next = i >= V ? directTriangle(p, end, static_cast<std::uint32_t>(V), out)
                         : !ext
                             ? directVertex(p, end, &verts.verts[3 * static_cast<std::size_t>(i)])
                             : nullptr;
      if (next != nullptr) {
        p = next;
        ++line;
        continue;
      }
    }
    in.seek(static_cast<std::size_t>(p - base), line);
    in.nextDataLine();
    if (i < V) {
      if (!parseVertex(in, static_cast<std::size_t>(i), ext, verts, out.err)) {
        out.inVertices = true;
        return;
      }
    } else if (!parseFace(in, V, ext, out)) {
      return;
    }
    p = base + in.offset();
    line = in.lineNumber();
  }
}

// Cuts the polygons of a run in their planes: each keeps the place and the number of its fan's
// triangles, so only their corners change.
void cutPolygons(const float* verts, LineRun& run) {
  PolygonTriangulator triangulator;
  for (const LineRun::Polygon& p : run.polygons)
    run.fanned.add(triangulator.recut(verts, &run.fanTris[p.at], p.corners));
}

}  // namespace offlines

using namespace offlines;

// Reads one text of the OFF family in the order of its parts: the header with the counts, the
// layout of the data lines (where each vertex and face line starts), the vertex and face lines,
// the crop box, and the three trailing sections of an extended file. Each step prints its own
// messages; the first error ends the reading with the reader emptied.
class OffParser {
 public:
  OffParser(OffReader& reader, std::string_view text)
      : r_(reader), text_(text), size_(text.size()), in_(text) {}

  void run(const Vec3& cropLow, const Vec3& cropHigh) {
    if (!readHeader() || !scanLines()) return;
    detectLayout();
    if (!readVerticesAndFaces()) return;
    cropFaces(cropLow, cropHigh);
    fanned_.warn(r_.name_);
    if (!ext_) return;
    in_ = scannerAt(need_);
    bool more = in_.nextDataLine();
    if (!readRings(more)) return;
    more = more && in_.nextDataLine();
    if (!readIntersectionEdges(more)) return;
    more = more && in_.nextDataLine();
    readExtraVertices(more);
  }

 private:
  bool readHeader();
  bool scanLines();
  TextScanner scannerAt(std::int64_t index) const;
  void detectLayout();
  bool readVerticesAndFaces();
  void boundingBox();
  std::int64_t joinRuns();
  void cropFaces(const Vec3& cropLow, const Vec3& cropHigh);
  bool readPoint(float* p);
  bool readRings(bool present);
  bool readIntersectionEdges(bool present);
  bool readExtraVertices(bool present);
  bool fail(int line, const char* what) { return r_.fail(line, what); }
  std::size_t remaining() const { return size_ - in_.offset(); }

  OffReader& r_;
  std::string_view text_;
  std::size_t size_;
  TextScanner in_;
  std::int32_t V_ = 0, F_ = 0, X_ = 0;
  std::int64_t need_ = 0;  // vertex and face lines
  std::size_t bodyStart_ = 0;
  int headerLines_ = 0;
  std::vector<LineMark> marks_;  // every stride-th data line after the header
  bool ext_ = false;
  LineRun runs_[2];
  std::int64_t slots_[2] = {0, 0};  // where each run's triangles start in the triangle array
  FannedPolygons fanned_;
};

// Header: the counts stand on the line after the keyword line, or on the keyword line itself
// ("OFF V F E"). The keyword line may also be left out: no keyword of the family is a number, so
// a first line of three integers is the count line.
bool OffParser::readHeader() {
  if (const char* encoding = unreadableTextEncoding(text_))
    return fail(1, unreadableTextMessage(encoding).c_str());
  in_.seek(utf8MarkLength(text_), 0);
  if (!in_.nextDataLine()) return fail(in_.lineNumber(), "the file holds no header");
  if (in_.tooLong()) return fail(in_.lineNumber(), "line longer than 1023 characters");
  std::int64_t V = 0, F = 0, X = 0;
  const auto readCounts = [&] { return in_.readCount(V) && in_.readCount(F); };
  if (!isCountLine(in_.line())) {
    in_.skipToken();
    if (!readCounts() && (!in_.nextDataLine() || in_.tooLong() || !readCounts()))
      return fail(in_.lineNumber(), "missing vertex and face counts");
  } else {
    readCounts();
  }
  // Often an edge count: anything that is not an int reads as none.
  if (!in_.readCount(X) || X < INT32_MIN || X > INT32_MAX) X = 0;
  if (V < 0 || F < 0) return fail(in_.lineNumber(), "vertex or face count is negative");
  if (V > INT32_MAX || F > INT32_MAX || !fits(V, kMinPointBytes, size_) ||
      !fits(F, kMinFaceBytes, size_))
    return fail(in_.lineNumber(),
                ("the header's counts (" + std::to_string(V) + " vertices, " + std::to_string(F) +
                 " faces) exceed what the file can hold (" + std::to_string(size_) + " bytes)")
                    .c_str());
  V_ = static_cast<std::int32_t>(V);
  F_ = static_cast<std::int32_t>(F);
  X_ = static_cast<std::int32_t>(X);
  need_ = static_cast<std::int64_t>(V_) + F_;
  bodyStart_ = in_.offset();
  headerLines_ = in_.lineNumber();
  return true;
}

// Structure scan: finds where the vertex and face lines stand (and rejects a file that ends
// early or has an overlong line) before any number is parsed, so that both the scan and the
// parsing can be shared between two threads. A large body is scanned as two byte halves.
// Below threading.minLines lines a second thread costs more than it saves; every stride-th
// data line is remembered, so that a thread can start reading at any of them.
bool OffParser::scanLines() {
  const std::int64_t stride = std::max<std::int64_t>(OffReader::threading.stride, 1);
  std::size_t cut = size_;
  if (need_ >= OffReader::threading.minLines) {
    const std::size_t mid = bodyStart_ + (size_ - bodyStart_) / 2;
    if (const void* nl = std::memchr(text_.data() + mid, '\n', size_ - mid))
      cut = static_cast<std::size_t>(static_cast<const char*>(nl) - text_.data()) + 1;
  }
  const bool chunked = OffReader::directLines;
  RangeScan parts[2];
  {
    std::thread worker;
    if (cut < size_)
      worker = std::thread([&] { scanRange(text_, cut, size_, stride, chunked, parts[1]); });
    scanRange(text_, bodyStart_, cut, stride, chunked, parts[0]);
    if (worker.joinable()) worker.join();
  }
  marks_ = std::move(parts[0].marks);
  for (const LineMark& m : parts[1].marks)
    marks_.push_back({parts[0].dataLines + m.index, parts[0].lines + m.linesBefore, m.offset});
  for (LineMark& m : marks_) m.linesBefore += headerLines_;
  const std::int64_t total = parts[0].dataLines + parts[1].dataLines;
  std::int64_t firstLong = -1;
  int firstLongLine = 0;
  if (parts[0].firstLong >= 0) {
    firstLong = parts[0].firstLong;
    firstLongLine = headerLines_ + parts[0].firstLongLine;
  } else if (parts[1].firstLong >= 0) {
    firstLong = parts[0].dataLines + parts[1].firstLong;
    firstLongLine = headerLines_ + parts[0].lines + parts[1].firstLongLine;
  }
  if (firstLong >= 0 && firstLong < need_)
    return fail(firstLongLine, "line longer than 1023 characters");
  if (total < need_)
    return fail(headerLines_ + parts[0].lines + parts[1].lines,
                total < V_ ? "the file ends before all vertices are read"
                           : "the file ends before all faces are read");
  return true;
}

// A scanner whose next data line is data line `index` (at most the number of data lines).
TextScanner OffParser::scannerAt(std::int64_t index) const {
  TextScanner s(text_);
  std::int64_t skip = index;
  s.seek(bodyStart_, headerLines_);
  auto after = std::upper_bound(marks_.begin(), marks_.end(), index,
                                [](std::int64_t i, const LineMark& m) { return i < m.index; });
  if (after != marks_.begin()) {
    const LineMark& m = *(after - 1);
    s.seek(m.offset, m.linesBefore);
    skip = index - m.index;
  }
  for (; skip > 0; --skip) s.nextDataLine();
  return s;
}

// A non-zero third header number is often an edge count: only a first vertex line with the
// eight fields of the extended layout makes the file extended.
void OffParser::detectLayout() {
  ext_ = X_ != 0;
  if (ext_ && V_ > 0) {
    TextScanner first = scannerAt(0);
    first.nextDataLine();
    if (first.countTokens() < 8) ext_ = false;
  }
}

// The vertex and face lines, on two threads for a large file. Prints "Vertices: %d Faces: %d"
// once the vertices are read.
bool OffParser::readVerticesAndFaces() {
  OffReader& r = r_;
  r.nVerts_ = V_;
  r.nFaceLines_ = F_;
  resizeHuge(r.verts_, static_cast<std::size_t>(V_) * 3);
  if (ext_) {
    r.cubes_.resize(static_cast<std::size_t>(V_));
    r.cubeprops_.resize(static_cast<std::size_t>(V_));
  }
  // Room for a triangle per face line; what quads and skipped lines leave is cut off later.
  resizeHuge(r.tris_, static_cast<std::size_t>(F_) * 3);
  r.triprops_.resize(static_cast<std::size_t>(F_));

  // The data lines are split at the mark nearest their middle (a vertex line and a face line
  // take about as long): this thread parses the lines before it, the worker the lines from it on.
  std::int64_t split = need_;
  if (need_ >= OffReader::threading.minLines && marks_.size() > 1) {
    std::size_t j = 1;
    while (j + 1 < marks_.size() && 2 * marks_[j].index < need_) ++j;
    if (marks_[j].index < need_) split = marks_[j].index;
  }
  const VertexArrays vertexOut{r.verts_.data(), r.cubes_.data(), r.cubeprops_.data()};
  slots_[1] = std::max<std::int64_t>(split, V_) - V_;
  for (int k = 0; k < 2; ++k) {
    runs_[k].tris = r.tris_.data() + 3 * slots_[k];
    runs_[k].triprops = r.triprops_.data() + slots_[k];
  }
  {
    std::thread worker;
    if (split < need_) {
      worker = std::thread([&, from = scannerAt(split)] {
        parseRun(from, split, need_, V_, ext_, vertexOut, runs_[1]);
      });
    }
    parseRun(scannerAt(0), 0, split, V_, ext_, vertexOut, runs_[0]);
    if (worker.joinable()) worker.join();
  }
  // The first error in file order: the runs follow each other.
  const LineRun& failedRun = runs_[0].err.line ? runs_[0] : runs_[1];
  if (failedRun.err.line && failedRun.inVertices)
    return fail(failedRun.err.line, failedRun.err.what);
  boundingBox();
  std::printf("Vertices: %d Faces: %d\n", V_, F_);
  if (failedRun.err.line) return fail(failedRun.err.line, failedRun.err.what);
  {
    // With every vertex read, the polygons can be cut; each run's on its own thread.
    std::thread worker;
    if (!runs_[0].polygons.empty() && !runs_[1].polygons.empty())
      worker = std::thread([&] { cutPolygons(r.verts_.data(), runs_[1]); });
    else
      cutPolygons(r.verts_.data(), runs_[1]);
    cutPolygons(r.verts_.data(), runs_[0]);
    if (worker.joinable()) worker.join();
  }
  fanned_.add(runs_[0].fanned);
  fanned_.add(runs_[1].fanned);
  return true;
}

// The first vertex sets both corners; later ones move a corner only when strictly beyond.
void OffParser::boundingBox() {
  OffReader& r = r_;
  for (int i = 0; i < V_; ++i) {
    const float* p = &r.verts_[3 * static_cast<std::size_t>(i)];
    for (int k = 0; k < 3; ++k) {
      if (i == 0 || p[k] < r.boxLow_[k]) r.boxLow_[k] = p[k];
      if (i == 0 || p[k] > r.boxHigh_[k]) r.boxHigh_[k] = p[k];
    }
  }
  r.extension_ = ext_ ? X_ : 0;
  r.extent_ = r.boxHigh_[0] - r.boxLow_[0];
  if (r.boxHigh_[1] - r.boxLow_[1] > r.extent_) r.extent_ = r.boxHigh_[1] - r.boxLow_[1];
  if (r.boxHigh_[2] - r.boxLow_[2] > r.extent_) r.extent_ = r.boxHigh_[2] - r.boxLow_[2];
}

// Puts the faces of both runs together in file order; returns the triangle count.
std::int64_t OffParser::joinRuns() {
  OffReader& r = r_;
  std::int64_t nt = runs_[0].nTris;
  if (runs_[0].fanProps.empty() && runs_[1].fanProps.empty()) {
    // The worker's triangles join the first run's where a quad or a skipped line left a gap.
    if (runs_[1].nTris > 0) {
      if (slots_[1] != nt) {
        std::memmove(r.tris_.data() + 3 * nt, runs_[1].tris,
                     static_cast<std::size_t>(runs_[1].nTris) * 3 * sizeof(std::int32_t));
        std::memmove(r.triprops_.data() + nt, runs_[1].triprops,
                     static_cast<std::size_t>(runs_[1].nTris));
      }
      nt += runs_[1].nTris;
    }
  } else {
    // Polygon fans go in among the triangles, each before the triangle that followed its line.
    std::vector<std::int32_t> tris;
    std::vector<std::uint8_t> props;
    const std::size_t total = static_cast<std::size_t>(runs_[0].nTris + runs_[1].nTris) +
                              runs_[0].fanProps.size() + runs_[1].fanProps.size();
    tris.reserve(3 * total);
    props.reserve(total);
    for (const LineRun& run : runs_) {
      std::size_t f = 0;
      for (std::int64_t t = 0; t <= run.nTris; ++t) {
        for (; f < run.fanProps.size() && run.fanAt[f] == t; ++f) {
          tris.insert(tris.end(), &run.fanTris[3 * f], &run.fanTris[3 * f] + 3);
          props.push_back(run.fanProps[f]);
        }
        if (t == run.nTris) break;
        tris.insert(tris.end(), run.tris + 3 * t, run.tris + 3 * t + 3);
        props.push_back(run.triprops[t]);
      }
    }
    r.tris_ = std::move(tris);
    r.triprops_ = std::move(props);
    nt = static_cast<std::int64_t>(r.triprops_.size());
  }
  r.quads_ = std::move(runs_[0].quads);
  r.quadprops_ = std::move(runs_[0].quadprops);
  r.quads_.insert(r.quads_.end(), runs_[1].quads.begin(), runs_[1].quads.end());
  r.quadprops_.insert(r.quadprops_.end(), runs_[1].quadprops.begin(), runs_[1].quadprops.end());
  return nt;
}

// Keeps the faces whose corners all lie inside the crop box; prints "Triangles: %d Quads: %d".
void OffParser::cropFaces(const Vec3& cropLow, const Vec3& cropHigh) {
  OffReader& r = r_;
  std::int64_t nt = joinRuns();
  // Crop box in double precision: fractions 0 and 1 then give exactly the bounding box, where
  // single-precision arithmetic could land just inside it and drop the faces of extreme vertices.
  double lo[3], hi[3];
  for (int k = 0; k < 3; ++k) {
    double span = static_cast<double>(r.boxHigh_[k]) - static_cast<double>(r.boxLow_[k]);
    lo[k] = r.boxLow_[k] + span * cropLow[k];
    hi[k] = r.boxLow_[k] + span * cropHigh[k];
  }
  // The whole box, the usual case, holds every vertex: the bounding box is made of them.
  bool wholeBox = true;
  for (int k = 0; k < 3; ++k) wholeBox = wholeBox && cropLow[k] == 0.0f && cropHigh[k] == 1.0f;
  std::vector<std::uint8_t> inside(wholeBox ? 0 : static_cast<std::size_t>(V_));
  bool allInside = true;
  for (int i = 0; i < V_ && !wholeBox; ++i) {
    const float* p = &r.verts_[3 * static_cast<std::size_t>(i)];
    bool in3 = true;
    for (int k = 0; k < 3; ++k) in3 = in3 && p[k] >= lo[k] && p[k] <= hi[k];
    inside[static_cast<std::size_t>(i)] = in3;
    allInside = allInside && in3;
  }
  if (!allInside) {
    // Keeps the faces whose corners are all inside, in file order.
    std::int64_t kept = 0;
    for (std::int64_t t = 0; t < nt; ++t) {
      const std::int32_t* c = &r.tris_[3 * static_cast<std::size_t>(t)];
      if (!inside[c[0]] || !inside[c[1]] || !inside[c[2]]) continue;
      std::memmove(&r.tris_[3 * static_cast<std::size_t>(kept)], c, 3 * sizeof(std::int32_t));
      r.triprops_[static_cast<std::size_t>(kept++)] = r.triprops_[static_cast<std::size_t>(t)];
    }
    nt = kept;
    std::size_t keptQuads = 0;
    for (std::size_t q = 0; q < r.quadprops_.size(); ++q) {
      const std::int32_t* c = &r.quads_[4 * q];
      if (!inside[c[0]] || !inside[c[1]] || !inside[c[2]] || !inside[c[3]]) continue;
      std::memmove(&r.quads_[4 * keptQuads], c, 4 * sizeof(std::int32_t));
      r.quadprops_[keptQuads++] = r.quadprops_[q];
    }
    r.quads_.resize(4 * keptQuads);
    r.quadprops_.resize(keptQuads);
  }
  r.tris_.resize(3 * static_cast<std::size_t>(nt));
  r.triprops_.resize(static_cast<std::size_t>(nt));
  // A file of quads would otherwise keep a triangle's room per face line for as long as the
  // mesh lives.
  if (r.tris_.size() < r.tris_.capacity() / 2) {
    r.tris_.shrink_to_fit();
    r.triprops_.shrink_to_fit();
  }
  r.nTris_ = static_cast<int>(r.triprops_.size());
  r.nQuads_ = static_cast<int>(r.quadprops_.size());
  std::printf("Triangles: %d Quads: %d\n", r.nTris_, r.nQuads_);
}

bool OffParser::readPoint(float* p) {
  if (!in_.nextDataLine()) return fail(in_.lineNumber(), "the file ends inside a section");
  if (in_.tooLong()) return fail(in_.lineNumber(), "line longer than 1023 characters");
  if (!in_.readFloat(p[0]) || !in_.readFloat(p[1]) || !in_.readFloat(p[2]))
    return fail(in_.lineNumber(), "a point line needs three coordinates");
  if (!allFinite(p, 3)) return fail(in_.lineNumber(), kNotFinite);
  return true;
}

// Rings of open edges. A section whose count line is missing (the file ended) is empty, and so
// are the sections after it.
bool OffParser::readRings(bool present) {
  OffReader& r = r_;
  std::int32_t R = 0;
  if (present) {
    if (!in_.readInt(R) || !fits(R, kMinFaceBytes, remaining()))
      return fail(in_.lineNumber(), "bad ring count");
    r.rings_.resize(static_cast<std::size_t>(R));
    r.ringSizes_.resize(static_cast<std::size_t>(R));
    for (std::size_t g = 0; g < static_cast<std::size_t>(R); ++g) {
      std::int32_t k = 0;
      if (!in_.nextDataLine() || !in_.readInt(k) || !fits(k, kMinPointBytes, remaining()))
        return fail(in_.lineNumber(), "bad ring size");
      r.ringSizes_[g] = k;
      r.rings_[g].resize(static_cast<std::size_t>(k) * 3);
      for (std::size_t i = 0; i < static_cast<std::size_t>(k); ++i)
        if (!readPoint(&r.rings_[g][3 * i])) return false;
    }
  }
  std::printf("Rings of open edges: %d\n", R);
  return true;
}

// Intersection edges: a segment, four marks, a crossing point and its normal per line.
bool OffParser::readIntersectionEdges(bool present) {
  OffReader& r = r_;
  std::int32_t E = 0;
  if (present) {
    if (!in_.readInt(E) || !fits(E, kMinIsectBytes, remaining()))
      return fail(in_.lineNumber(), "bad intersection edge count");
    r.isectSegments_.resize(static_cast<std::size_t>(E) * 6);
    r.isectMarks_.resize(static_cast<std::size_t>(E) * 4);
    r.isectCrossings_.resize(static_cast<std::size_t>(E) * 6);
    for (std::size_t e = 0; e < static_cast<std::size_t>(E); ++e) {
      float* s = &r.isectSegments_[6 * e];
      std::int32_t* m = &r.isectMarks_[4 * e];
      float* x = &r.isectCrossings_[6 * e];
      bool ok = in_.nextDataLine() && !in_.tooLong();
      for (int k = 0; ok && k < 6; ++k) ok = in_.readFloat(s[k]);
      for (int k = 0; ok && k < 4; ++k) ok = in_.readInt(m[k]);
      for (int k = 0; ok && k < 6; ++k) ok = in_.readFloat(x[k]);
      if (!ok) return fail(in_.lineNumber(), "an intersection edge line needs sixteen fields");
      if (!allFinite(s, 6) || !allFinite(x, 6)) return fail(in_.lineNumber(), kNotFinite);
      if (x[3] == 0.0f && x[4] == 0.0f && x[5] == 0.0f) x[5] = 1.0f;
    }
  }
  r.nIsect_ = E;
  std::printf("Intersection edges: %d\n", E);
  return true;
}

// Extra vertices: used as a triangle list; the triangle count is only reported.
bool OffParser::readExtraVertices(bool present) {
  if (!present) return true;
  OffReader& r = r_;
  std::int32_t nv = 0, extraTris = 0;
  if (!in_.readInt(nv) || !fits(nv, kMinPointBytes, remaining()))
    return fail(in_.lineNumber(), "bad extra vertex count");
  if (!in_.readInt(extraTris)) extraTris = 0;
  r.extra_.resize(static_cast<std::size_t>(nv) * 3);
  for (std::size_t i = 0; i < static_cast<std::size_t>(nv); ++i)
    if (!readPoint(&r.extra_[3 * i])) return false;
  r.nExtra_ = nv;
  std::printf("%d vertices and %d triangles\n", nv, extraTris);
  return true;
}

void OffReader::parse(std::string_view text, const Vec3& cropLow, const Vec3& cropHigh) {
  OffParser(*this, text).run(cropLow, cropHigh);
}

double OffReader::boundingCube(double corner[3]) {
  for (int k = 0; k < 3; ++k) corner[k] = boxLow_[k];
  if (std::isfinite(extent_)) return extent_;
  // The float extent overflowed (coordinates near +-3.4e38): the double one does not.
  double e = 0;
  for (int k = 0; k < 3; ++k) {
    const double side = static_cast<double>(boxHigh_[k]) - boxLow_[k];
    if (k == 0 || side > e) e = side;
  }
  return e;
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

int OffReader::getIntersectionEdges(std::vector<float>& segments, std::vector<std::int32_t>& marks,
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
