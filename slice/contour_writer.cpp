// Contour writers: nested brace lists ("1", "2", ...) and the plain text form ("N.txt").
#include "slice/contour_writer.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include "base/messages.h"
#include "io/atomic_file.h"
#include "io/mapped_file.h"
#include "io/numbers.h"

namespace planecut {

namespace {

// Points leave the system in mesh coordinates at this fixed rate, the inverse of the type-2
// plane normalisation. It is not 3 / boundsExtent on purpose: downstream tools read the files
// in the 1000-unit frame of the type-2 planes.
constexpr float kRate = 3.0f / 1000.0f;

// Writes three axes as "{%f,%f,%f},{%f,%f,%f},{%f,%f,%f}".
void writeAxes(std::FILE* f, const float* a, const float* b, const float* c) {
  std::fprintf(f, "{%f,%f,%f},{%f,%f,%f},{%f,%f,%f}", a[0], a[1], a[2], b[0], b[1], b[2], c[0],
               c[1], c[2]);
}

// Appends v exactly as printf's "%f" writes it: fixed notation, 6 decimals, the exact binary
// value rounded half to even. glibc reaches that through multi-precision arithmetic, which made
// formatting cost more than slicing. A float has a 24-bit mantissa, so for every value below 1e12
// the exact product with 10^6 fits a 64-bit integer; printf itself serves the rest.
void appendFixed6(std::string& out, float v) {
  if (!std::isfinite(v) || std::fabs(v) >= 1e12f) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%f", static_cast<double>(v));
    out += buf;
    return;
  }
  int e = 0;
  const float fr = std::frexp(std::fabs(v), &e);                  // |v| = fr * 2^e, fr in [0.5, 1)
  const auto m = static_cast<std::uint64_t>(std::ldexp(fr, 24));  // |v| = m * 2^(e - 24)
  const int shift = e - 24;
  std::uint64_t micro = 0;  // |v| * 10^6, rounded
  if (shift >= 0) {
    micro = (m * 1000000u) << shift;
  } else if (shift > -64) {
    const std::uint64_t num = m * 1000000u;  // below 2^44
    const int s = -shift;
    std::uint64_t whole = num >> s;
    const std::uint64_t rest = num - (whole << s), half = std::uint64_t{1} << (s - 1);
    if (rest > half || (rest == half && (whole & 1u))) ++whole;
    micro = whole;
  }  // else: below 2^-40, which rounds to 0 at 6 decimals
  if (std::signbit(v)) out += '-';
  char buf[32];
  const std::uint64_t frac = micro % 1000000u;
  std::snprintf(buf, sizeof buf, "%llu.%06llu", static_cast<unsigned long long>(micro / 1000000u),
                static_cast<unsigned long long>(frac));
  out += buf;
}

// Appends the points back-transformed into mesh coordinates, comma-separated, without braces
// around the list. An empty list appends nothing, so a contour without points reads "{}".
void appendPoints(std::string& out, const std::vector<float>& pts, const float corner[3]) {
  const std::size_t n = pts.size() / 3;
  for (std::size_t i = 0; i < n; ++i) {
    out += i == 0 ? "{" : ",{";
    for (int k = 0; k < 3; ++k) {
      if (k > 0) out += ',';
      appendFixed6(out, (pts[3 * i + k] + 1.5f) / kRate + corner[k]);
    }
    out += '}';
  }
}

// Appends the edges with 1-based point indices, comma-separated.
void appendEdges(std::string& out, const std::vector<std::int32_t>& edges) {
  const std::size_t n = edges.size() / 2;
  char buf[32];
  for (std::size_t j = 0; j < n; ++j) {
    std::snprintf(buf, sizeof buf, j + 1 < n ? "{%d,%d}," : "{%d,%d}", edges[2 * j] + 1,
                  edges[2 * j + 1] + 1);
    out += buf;
  }
}

// Points, then edges, with the messages of the writers, and "}}" to end the list.
void writeBody(std::FILE* f, const std::vector<float>& pts, const std::vector<std::int32_t>& edges,
               const float corner[3]) {
  std::string text = "{";
  text.reserve(pts.size() / 3 * 36 + edges.size() / 2 * 16 + 8);
  appendPoints(text, pts, corner);
  text += "},";
  std::fputs(text.c_str(), f);
  std::cout << "writing vertex done!" << std::endl;
  text = "{";
  appendEdges(text, edges);
  std::fputs(text.c_str(), f);
  std::cout << "writing edge done!" << std::endl;
  std::fputs("}}", f);
}

// Closes f and tells whether every write reached the file.
bool closeChecked(std::FILE* f) {
  bool ok = !std::ferror(f);
  return (std::fclose(f) == 0) && ok;
}

// A numbered name is free when nothing of that name exists. Whether it opens for reading is not
// enough: an unreadable file would be taken for free and overwritten.
bool nameTaken(const std::string& name) {
  std::error_code ec;
  auto st = std::filesystem::symlink_status(name, ec);
  // An error other than "not found" (a directory we may not search) counts as free: creating
  // the file then fails with the usual message instead of looping over every number.
  return std::filesystem::exists(st);
}

void reportCannotCreate(const AtomicFile& out) {
  std::cout << "Unable to open file " << out.path() << " to write! (" << out.error() << ")"
            << std::endl;
}

void reportWriteFailed(const AtomicFile& out) {
  std::cerr << "Unable to write file " << out.path() << "! (" << out.error() << ")" << std::endl;
}

enum class Field { Ok, End, Bad };

Field readToken(std::istream& in, std::string& tok) { return in >> tok ? Field::Ok : Field::End; }

Field readFloat(std::istream& in, float& v) {
  std::string tok;
  if (readToken(in, tok) != Field::Ok) return Field::End;
  return numbers::parseFiniteFloat(tok, v) ? Field::Ok : Field::Bad;
}

Field readInt(std::istream& in, long& v) {
  std::string tok;
  if (readToken(in, tok) != Field::Ok) return Field::End;
  std::int64_t x = 0;
  if (!numbers::parseInt(tok, x)) return Field::Bad;
  v = static_cast<long>(x);
  return Field::Ok;
}

}  // namespace

bool writeContourList(std::FILE* f, const float* axes, const std::vector<float>& pts,
                      const std::vector<std::int32_t>& edges, const float corner[3]) {
  std::fputs("{{", f);
  writeAxes(f, axes, axes + 3, axes + 6);
  std::fputs("},", f);
  std::cout << "rate is:" << kRate << std::endl;
  writeBody(f, pts, edges, corner);
  return closeChecked(f);
}

bool writeNumberedContourFile(int number, const float* axes, const std::vector<float>& pts,
                              const std::vector<std::int32_t>& edges, const float corner[3]) {
  AtomicFile out(std::to_string(number));
  if (!out.open()) {
    reportCannotCreate(out);
    return false;
  }
  const bool written = writeContourList(out.releaseStream(), axes, pts, edges, corner);
  if (!written) out.abandon();
  if (!written || !out.commit()) {
    reportWriteFailed(out);
    return false;
  }
  return true;
}

bool writeNextContourFile(const float normal[3], const float up[3], const float right[3],
                          const std::vector<float>& pts, const std::vector<std::int32_t>& edges,
                          const float corner[3], float extent) {
  std::cout << "Start writing ...." << std::endl;
  std::string name;
  for (long n = 1; n < LONG_MAX; ++n) {
    name = std::to_string(n);
    if (!quietDebugLines()) std::cout << "fname is :" << name << std::endl;
    if (!nameTaken(name)) break;
  }
  std::cout << name << std::endl;
  AtomicFile out(name);
  if (!out.open()) {
    reportCannotCreate(out);
    return false;
  }
  std::FILE* f = out.stream();
  std::fputs("{{", f);
  writeAxes(f, normal, up, right);
  std::fputs("},", f);
  std::cout << "size is:" << extent << "\tDIM is" << 1.5 << "\trate is:" << kRate << std::endl;
  writeBody(f, pts, edges, corner);
  if (!out.commit()) {
    reportWriteFailed(out);
    return false;
  }
  return true;
}

bool writeContourTextFile(const std::vector<float>& pts, const std::vector<std::int32_t>& edges) {
  std::string name;
  for (long i = 0; i < LONG_MAX; ++i) {
    name = std::to_string(i) + ".txt";
    if (!nameTaken(name)) break;
  }
  std::cout << name << std::endl;
  AtomicFile out(name);
  if (!out.open()) {
    reportCannotCreate(out);
    return false;
  }
  std::FILE* f = out.stream();
  const std::size_t nPts = pts.size() / 3, nEdges = edges.size() / 2;
  std::fprintf(f, "%zu %zu\n", nPts, nEdges);
  for (std::size_t i = 0; i < nPts; ++i)
    std::fprintf(f, "%f %f %f\n", pts[3 * i], pts[3 * i + 1], pts[3 * i + 2]);
  for (std::size_t j = 0; j < nEdges; ++j)
    std::fprintf(f, "%d %d\n", edges[2 * j] + 1, edges[2 * j + 1] + 1);
  if (!out.commit()) {
    reportWriteFailed(out);
    return false;
  }
  return true;
}

bool readContourTextFile(const char* name, std::vector<float>& ptsOut,
                         std::vector<std::int32_t>& edgesOut) {
  MappedFile file(name);
  if (!file.isOpen()) {
    std::cerr << "Unable to open file " << name << " to read! (" << file.error() << ")"
              << std::endl;
    return false;
  }
  MemoryStreamBuf buf(file.text());
  std::istream in(&buf);
  long nPts = 0, nEdges = 0;
  if (readInt(in, nPts) != Field::Ok || readInt(in, nEdges) != Field::Ok || nPts < 0 ||
      nEdges < 0 || nPts > INT_MAX) {
    std::cerr << name << ": the point and edge counts are missing or not valid" << std::endl;
    return false;
  }
  std::vector<float> pts;
  std::vector<std::int32_t> edges;
  for (long i = 0; i < nPts; ++i) {
    float p[3];
    for (float& c : p) {
      if (readFloat(in, c) != Field::Ok) {
        std::cerr << name << ": point " << i + 1 << " of " << nPts << " is missing or not a number"
                  << std::endl;
        return false;
      }
    }
    pts.insert(pts.end(), p, p + 3);
  }
  for (long j = 0; j < nEdges; ++j) {
    long e[2];
    if (readInt(in, e[0]) != Field::Ok || readInt(in, e[1]) != Field::Ok) {
      std::cerr << name << ": edge " << j + 1 << " of " << nEdges << " is missing or not a number"
                << std::endl;
      return false;
    }
    std::cout << "edge[0]" << e[0] << std::endl;
    std::cout << "edge[1]" << e[1] << std::endl;
    if (e[0] < 1 || e[0] > nPts || e[1] < 1 || e[1] > nPts) {
      std::cerr << name << ": edge " << j + 1 << " names a point outside 1.." << nPts << std::endl;
      return false;
    }
    edges.push_back(static_cast<std::int32_t>(e[0] - 1));
    edges.push_back(static_cast<std::int32_t>(e[1] - 1));
  }
  ptsOut.swap(pts);
  edgesOut.swap(edges);
  return true;
}

}  // namespace planecut
