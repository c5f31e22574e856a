#include "io/obj_reader.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "io/mapped_file.h"
#include "io/polygon_triangulation.h"
#include "io/text_scanner.h"

namespace planecut {

namespace {

inline bool isBlank(char c) { return TextScanner::isBlank(c); }

// An optional sign and 1 to 18 decimal digits from p, which moves past them.
inline bool readIndex(const char*& p, const char* e, std::int64_t& v) {
  bool neg = false;
  if (p < e && (*p == '-' || *p == '+')) neg = *p++ == '-';
  const char* d = p;
  std::int64_t x = 0;
  while (p < e && static_cast<unsigned>(*p - '0') <= 9) {
    if (p - d >= 18) return false;
    x = 10 * x + (*p++ - '0');
  }
  if (p == d) return false;
  v = neg ? -x : x;
  return true;
}

// A reference to vertex v (from 1) of a file of n vertices.
std::string beyondTheFile(std::int64_t v, std::int64_t n) {
  return "vertex " + std::to_string(v) + " is out of range (the file has " + std::to_string(n) +
         " vertices)";
}

}  // namespace

ObjReader::ObjReader(const std::string& path, const Vec3& cropLow, const Vec3& cropHigh)
    : SurfaceReader(path) {
  MappedFile file(path);
  if (!file.isOpen()) {
    failOpen(file.error());
    return;
  }
  parse(file.text(), cropLow, cropHigh);
}

ObjReader::ObjReader(const std::string& name, std::string_view text, const Vec3& cropLow,
                     const Vec3& cropHigh)
    : SurfaceReader(name) {
  parse(text, cropLow, cropHigh);
}

void ObjReader::parse(std::string_view text, const Vec3& cropLow, const Vec3& cropHigh) {
  if (const char* encoding = unreadableTextEncoding(text)) {
    SurfaceReader::fail("line 1", unreadableTextMessage(encoding));
    return;
  }
  if (hasCrLineEnds(text)) {
    std::string lf(text);
    crToLf(lf);
    parse(lf, cropLow, cropHigh);
    return;
  }
  const char* p = text.data() + utf8MarkLength(text);
  const char* const end = text.data() + text.size();
  // Rough sizes of a mesh whose vertex lines take some 32 bytes and face lines some 24, with
  // twice as many faces as vertices; untouched reserved memory costs nothing.
  verts_.reserve(text.size() / 24 + 3);
  adviseHugePages(verts_.data(), verts_.capacity() * sizeof(float));
  tris_.reserve(text.size() / 12 + 3);
  adviseHugePages(tris_.data(), tris_.capacity() * sizeof(std::int32_t));
  std::string joined;  // a line continued with backslashes
  int line = 0;
  while (p < end) {
    const char* const lineStart = p;
    const char* e = detail::findLineEnd(p, end);
    const char* next = e < end ? e + 1 : end;
    ++line;
    if (e > p && e[-1] == '\r') --e;
    // A comment is not continued: a backslash at its end (a Windows path, say) would
    // otherwise swallow the next statement.
    const char* lead = p;
    while (lead < e && isBlank(*lead)) ++lead;
    if (e > p && e[-1] == '\\' && *lead != '#') {
      const int first = line;
      joined.clear();
      for (;;) {
        joined.append(p, static_cast<std::size_t>(e - 1 - p));
        joined += ' ';
        p = next;
        if (p >= end) break;
        e = detail::findLineEnd(p, end);
        next = e < end ? e + 1 : end;
        ++line;
        if (e > p && e[-1] == '\r') --e;
        if (!(e > p && e[-1] == '\\')) {
          joined.append(p, static_cast<std::size_t>(e - p));
          break;
        }
      }
      p = next;
      line_ = first;
      if (!parseLine(joined.data(), joined.data() + joined.size(), first)) {
        report(lineStart, end);
        return;
      }
      continue;
    }
    line_ = line;
    if (!parseLine(p, e, line)) {
      report(lineStart, end);
      return;
    }
    p = next;
  }
  const std::int64_t nv = static_cast<std::int64_t>(verts_.size() / 3);
  for (const Forward& f : forward_)
    if (f.index > nv) {
      SurfaceReader::fail("line " + std::to_string(f.line), beyondTheFile(f.index, nv));
      return;
    }
  for (const WaitingPolygon& w : waiting_)
    fanned_.add(triangulator_.recut(verts_.data(), &tris_[w.at], w.corners));
  std::printf("OBJ: %d vertices, %d faces, %d triangles\n", static_cast<int>(nv), nFaces_,
              static_cast<int>(tris_.size() / 3));
  fanned_.warn(name_);
  finish(cropLow, cropHigh);
}

bool ObjReader::fail(const std::string& where, const std::string& what) {
  if (defectWhere_.empty()) {
    defectWhere_ = where;
    defectWhat_ = what;
  }
  return false;
}

void ObjReader::report(const char* lineStart, const char* end) {
  // The vertices the file holds: those read, and the "v" lines from the defect's line on (a
  // malformed one among them still stands where a vertex was meant to be).
  std::int64_t total = static_cast<std::int64_t>(verts_.size() / 3);
  if (!forward_.empty() && forward_.front().line < line_) {
    for (const char* p = lineStart; p < end;) {
      const char* e = detail::findLineEnd(p, end);
      while (p < e && isBlank(*p)) ++p;
      if (e - p >= 2 && p[0] == 'v' && isBlank(p[1])) ++total;
      p = e < end ? e + 1 : end;
    }
  }
  for (const Forward& f : forward_)
    if (f.line < line_ && f.index > total) {
      SurfaceReader::fail("line " + std::to_string(f.line), beyondTheFile(f.index, total));
      return;
    }
  SurfaceReader::fail(defectWhere_, defectWhat_);
}

bool ObjReader::parseLine(const char* b, const char* e, int line) {
  while (b < e && isBlank(*b)) ++b;
  // Only "v" and "f" are read: anything else is a blank line, a comment or another statement.
  if (b == e || (b[0] != 'v' && b[0] != 'f') || (e - b > 1 && !isBlank(b[1]))) return true;
  const char kind = b[0];
  const char* p = b + 1;
  auto where = [&] { return "line " + std::to_string(line); };
  // The next token: [tb, te), or false at the end of the line or at a comment.
  const char* tb = p;
  const char* te = p;
  auto token = [&] {
    while (p < e && isBlank(*p)) ++p;
    if (p == e || *p == '#') return false;
    tb = p;
    while (p < e && !isBlank(*p)) ++p;
    te = p;
    return true;
  };

  if (kind == 'v') {
    float xyz[3];
    for (int k = 0; k < 3; ++k) {
      if (!token()) return fail(where(), "a vertex needs three coordinates");
      if (!parseFloatToken(tb, te, xyz[k]))
        return fail(where(), quoteToken(tb, te) + " is not a number");
      if (!(xyz[k] - xyz[k] == 0.0f))
        return fail(where(), "a coordinate that is not a finite number");
    }
    if (verts_.size() / 3 >= 0x7FFFFFFEu) return fail(where(), "more vertices than can be indexed");
    verts_.insert(verts_.end(), xyz, xyz + 3);
    return true;
  }

  const std::int64_t nv = static_cast<std::int64_t>(verts_.size() / 3);
  face_.clear();
  while (token()) {
    const char* q = tb;
    std::int64_t v = 0, t = 0;
    bool ok = readIndex(q, te, v);
    // v, v/vt, v//vn, v/vt/vn: the texture and normal references are checked but not used.
    if (ok && q < te) {
      ok = *q++ == '/';
      if (ok && q < te && *q != '/') ok = readIndex(q, te, t);
      if (ok && q < te) ok = *q++ == '/' && readIndex(q, te, t) && q == te;
    }
    (void)t;
    if (!ok) return fail(where(), "malformed vertex reference " + quoteToken(tb, te));
    if (v == 0) return fail(where(), "vertex 0 in a face (vertices count from 1)");
    if (v < 0) {
      if (-v > nv)
        return fail(where(), "vertex " + std::to_string(v) + " is out of range (" +
                                 std::to_string(nv) + " vertices precede it)");
      v = nv + v;
    } else {
      if (v > 0x7FFFFFFF) return fail(where(), "vertex " + std::to_string(v) + " is out of range");
      if (v > nv && (forward_.empty() || v > forward_.back().index)) forward_.push_back({line, v});
      v -= 1;
    }
    face_.push_back(static_cast<std::int32_t>(v));
  }
  const std::size_t n = face_.size();
  if (n < 3) return fail(where(), "a face needs at least three vertices");
  if (n == 3) {
    tris_.insert(tris_.end(), face_.begin(), face_.end());
  } else {
    // A polygon is cut in its plane; one that names a vertex not read yet waits as its fan
    // until the end of the file.
    const std::size_t at = tris_.size();
    tris_.resize(at + 3 * (n - 2));
    bool known = true;
    for (std::int32_t c : face_) known = known && c < nv;
    if (known) {
      fanned_.add(triangulator_.cut(verts_.data(), face_.data(), n, &tris_[at]));
    } else {
      for (std::size_t i = 1; i + 1 < n; ++i) {
        tris_[at + 3 * (i - 1)] = face_[0];
        tris_[at + 3 * (i - 1) + 1] = face_[i];
        tris_[at + 3 * (i - 1) + 2] = face_[i + 1];
      }
      waiting_.push_back({at, n});
    }
  }
  if (tris_.size() / 3 > 0x7FFFFFFFu / 3) return fail(where(), "more triangles than can be counted");
  ++nFaces_;
  return true;
}

}  // namespace planecut
