#include "io/sub_reader.h"

#include <cmath>
#include <cstdio>

#include "io/mapped_file.h"
#include "io/text_scanner.h"

namespace planecut {

namespace {

// One counted section of element lines, in file order.
struct Section {
  const char* name;  // plural, for messages
  int width;         // vertex indices per element
  int count = 0;
  std::size_t offset = 0;  // where its first element line starts
  int line = 0;            // line number before that line
};

// Least text a line of `values` numbers can take: one digit and one separator per number. A
// count that needs more bytes than the rest of the file holds is rejected before allocating.
bool fits(std::int64_t count, int values, std::size_t available) {
  return count >= 0 &&
         static_cast<std::uint64_t>(count) * 2 * static_cast<std::uint64_t>(values) <= available;
}

}  // namespace

SubReader::SubReader(const std::string& path) : name_(path) {
  MappedFile file(path);
  if (!file.isOpen()) {
    std::printf("Unable to open file %s: %s\n", path.c_str(), file.error().c_str());
    failed_ = true;
    return;
  }
  parse(file.text());
}

SubReader::SubReader(const std::string& name, const std::string& text) : name_(name) {
  parse(text);
}

bool SubReader::fail(int line, const std::string& what) {
  std::printf("Error reading %s, line %d: %s\n", name_.c_str(), line, what.c_str());
  failed_ = true;
  mesh_ = VolumeMesh();
  for (int k = 0; k < 3; ++k) boxLow_[k] = boxHigh_[k] = 0.0f;
  return false;
}

void SubReader::parse(std::string_view text) {
  if (const char* encoding = unreadableTextEncoding(text)) {
    fail(1, unreadableTextMessage(encoding));
    return;
  }
  if (hasCrLineEnds(text)) {
    std::string lf(text);
    crToLf(lf);
    parse(lf);
    return;
  }
  TextScanner in(text);
  in.seek(utf8MarkLength(text), 0);
  const std::size_t size = text.size();
  Section sections[5] = {{"crease vertices", 1},
                         {"crease edges", 2},
                         {"crease faces", 3},
                         {"tetrahedra", 4},
                         {"octahedra", 6}};

  // Reads the count line of a section; false (with the message printed) when it is missing.
  auto readCount = [&](const char* what, int values, int& count) {
    if (!in.nextDataLine())
      return fail(in.lineNumber(), std::string("the file ends before the count of ") + what);
    if (in.tooLong()) return fail(in.lineNumber(), "line longer than 1023 characters");
    std::int32_t n = 0;
    if (!in.readInt(n)) return fail(in.lineNumber(), std::string("bad count of ") + what);
    if (!fits(n, values, size - in.offset()))
      return fail(in.lineNumber(), std::string("the count of ") + what +
                                       " is negative or larger than the file can hold");
    count = n;
    return true;
  };

  // First pass: the counts, and where each section starts; the vertices come last and are read.
  for (Section& s : sections) {
    if (!readCount(s.name, s.width, s.count)) return;
    s.offset = in.offset();
    s.line = in.lineNumber();
    for (int i = 0; i < s.count; ++i) {
      if (!in.nextDataLine())
        return (void)fail(in.lineNumber(), "the file ends after " + std::to_string(i) + " of " +
                                               std::to_string(s.count) + " " + s.name);
    }
  }
  int V = 0;
  if (!readCount("vertices", 3, V)) return;
  mesh_.orivertl.resize(static_cast<std::size_t>(V) * 3);
  for (int i = 0; i < V; ++i) {
    if (!in.nextDataLine())
      return (void)fail(in.lineNumber(), "the file ends after " + std::to_string(i) + " of " +
                                             std::to_string(V) + " vertices");
    if (in.tooLong()) return (void)fail(in.lineNumber(), "line longer than 1023 characters");
    float* p = &mesh_.orivertl[3 * static_cast<std::size_t>(i)];
    if (!in.readFloat(p[0]) || !in.readFloat(p[1]) || !in.readFloat(p[2]))
      return (void)fail(in.lineNumber(), "a vertex line needs three coordinates");
    // "nan", "inf" and literals beyond the float range parse as numbers but would turn the
    // refined mesh and its normalisation into NaN.
    if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2]))
      return (void)fail(in.lineNumber(), "a coordinate is not a finite number");
    // The box starts from the first vertex, so coordinates of any magnitude give the exact box.
    for (int k = 0; k < 3; ++k) {
      if (i == 0 || p[k] < boxLow_[k]) boxLow_[k] = p[k];
      if (i == 0 || p[k] > boxHigh_[k]) boxHigh_[k] = p[k];
    }
  }

  // Second pass: the element lines, now that every index can be checked against V.
  std::vector<std::int32_t>* arrays[5] = {&mesh_.crvertl, &mesh_.credgel, &mesh_.crtril,
                                          &mesh_.tetl, &mesh_.octl};
  for (int s = 0; s < 5; ++s) {
    const Section& sec = sections[s];
    std::vector<std::int32_t>& a = *arrays[s];
    a.resize(static_cast<std::size_t>(sec.count) * static_cast<std::size_t>(sec.width));
    in.seek(sec.offset, sec.line);
    for (int i = 0; i < sec.count; ++i) {
      in.nextDataLine();
      if (in.tooLong()) return (void)fail(in.lineNumber(), "line longer than 1023 characters");
      for (int k = 0; k < sec.width; ++k) {
        std::int32_t& v = a[static_cast<std::size_t>(i) * static_cast<std::size_t>(sec.width) +
                            static_cast<std::size_t>(k)];
        if (!in.readInt(v))
          return (void)fail(in.lineNumber(), "a line of " + std::string(sec.name) + " needs " +
                                                 std::to_string(sec.width) + " vertex indices");
        if (v < 0 || v >= V)
          return (void)fail(in.lineNumber(), "vertex index " + std::to_string(v) + " outside 0.." +
                                                 std::to_string(V - 1));
      }
    }
  }

  mesh_.nOriVerts = V;
  mesh_.nCrVerts = sections[0].count;
  mesh_.nCrEdges = sections[1].count;
  mesh_.nCrTris = sections[2].count;
  mesh_.nTets = sections[3].count;
  mesh_.nOcts = sections[4].count;
  std::printf("Crease vertices: %d\n", mesh_.nCrVerts);
  std::printf("Crease edges: %d\n", mesh_.nCrEdges);
  std::printf("Crease faces: %d\n", mesh_.nCrTris);
  std::printf("Tetrahedra: %d\n", mesh_.nTets);
  std::printf("Octahedra: %d\n", mesh_.nOcts);
}

float SubReader::getBoundingCube(float corner[3]) {
  float edge = boxHigh_[0] - boxLow_[0];
  if (boxHigh_[1] - boxLow_[1] > edge) edge = boxHigh_[1] - boxLow_[1];
  if (boxHigh_[2] - boxLow_[2] > edge) edge = boxHigh_[2] - boxLow_[2];
  for (int k = 0; k < 3; ++k)
    corner[k] = static_cast<float>((static_cast<double>(boxLow_[k]) + boxHigh_[k]) / 2 -
                                   static_cast<double>(edge) / 2);
  return edge;
}

double SubReader::boundingCube(double corner[3]) {
  double lo[3], hi[3];
  for (int k = 0; k < 3; ++k) {
    lo[k] = boxLow_[k];
    hi[k] = boxHigh_[k];
  }
  double edge = hi[0] - lo[0];
  if (hi[1] - lo[1] > edge) edge = hi[1] - lo[1];
  if (hi[2] - lo[2] > edge) edge = hi[2] - lo[2];
  // The float cube where it exists, so that ordinary meshes are placed exactly as before.
  float fc[3];
  const float fedge = getBoundingCube(fc);
  if (std::isfinite(fedge)) {
    for (int k = 0; k < 3; ++k) corner[k] = fc[k];
    return fedge;
  }
  for (int k = 0; k < 3; ++k) corner[k] = (lo[k] + hi[k]) / 2 - edge / 2;
  return edge;
}

void SubReader::readVolumeMesh(VolumeMesh& out) {
  // The counts stay readable; the arrays now belong to `out`.
  out = std::move(mesh_);
}

}  // namespace planecut
