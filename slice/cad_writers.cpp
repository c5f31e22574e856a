/*
 * Writes contour loops as DXF or VTK PolyData text through one sequence in the base class: open(),
 * addPlane() for each plane, finish(). addPlane() checks the loops and hands them to the format's
 * writePlane(), which appends their coordinates to a scratch file and keeps in memory what the
 * tables need: plane numbers and the points' box for DXF, a small record per loop for VTK.
 * finish() has writeFile() write the head, bring in the scratch text with copyScratch() and add
 * the tail, then commits the target. After a failure both files are dropped and further calls
 * return false until the next open().
 */
#include "slice/cad_writers.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>

namespace planecut {

namespace {

// The geometry's scratch file: unnamed, in the target's folder where the file system allows,
// since the geometry is as large as the file itself and /tmp may be a small memory disk.
std::FILE* openScratch(const std::string& target) {
  const std::string resolved = resolveWriteTarget(target);
  const std::size_t slash = resolved.rfind('/');
  // "cut.dxf" gives ".", "/cut.dxf" gives "/" and "out/cut.dxf" gives "out".
  const std::string folder =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : resolved.substr(0, slash));
  // O_TMPFILE takes a folder and makes a file without a name, which the system removes once its
  // descriptor is closed; where it is not supported, open fails and tmpfile() below takes over.
  const int fd = ::open(folder.c_str(), O_RDWR | O_TMPFILE | O_CLOEXEC, 0600);
  if (fd >= 0) {
    if (std::FILE* f = ::fdopen(fd, "w+")) return f;
    ::close(fd);
  }
  return std::tmpfile();
}

bool put(std::FILE* f, const std::string& s) {
  return std::fwrite(s.data(), 1, s.size(), f) == s.size();
}

// DXF readers take any decimal form; a real written with its point is what they see from CAD
// programs, and some stricter readers insist on it.
std::string dxfReal(double v) {
  // 2 becomes "2.0" and 1e-05 becomes "1.0e-05", while 0.5 stays as it is. The value must be
  // finite, which addPlane() checks: "inf" would turn into "inf.0".
  std::string s = shortestDouble(v);
  if (s.find_first_of(".e") == std::string::npos) return s + ".0";
  const std::size_t e = s.find('e');
  if (e != std::string::npos && s.find('.') == std::string::npos) s.insert(e, ".0");
  return s;
}

// A group: its code on one line, its value on the next.
void group(std::string& out, int code, const std::string& value) {
  out += std::to_string(code);
  out += '\n';
  out += value;
  out += '\n';
}

void point(std::string& out, const double* p) {
  group(out, 10, dxfReal(p[0]));
  group(out, 20, dxfReal(p[1]));
  group(out, 30, dxfReal(p[2]));
}

// The layer table and the entities both take their names from here, so that they match.
std::string layerName(int plane) { return "PLANE_" + std::to_string(plane); }

}  // namespace

std::string shortestDouble(double v) {
  // 32 characters hold the longest shortest form of a double (24), so the result code is not
  // tested. to_chars writes no terminating zero and ignores the locale, so the point is never a
  // comma.
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

void meshLoops(const float* points, const ContourLoops& loops, const LoopSettings& settings,
               std::vector<double>& xyz, std::vector<CadLoop>& out) {
  xyz.clear();
  out.clear();
  xyz.reserve(3 * loops.points.size());
  for (const ContourLoop& L : loops.loops)
    for (std::size_t i = 0; i < L.count; ++i) {
      double m[3];
      settings.toMesh(points + 3 * static_cast<std::size_t>(loops.points[L.first + i]), m);
      xyz.insert(xyz.end(), m, m + 3);
    }
  // A second pass, because the loops point into xyz: it must have its final size before addresses
  // are taken. After a loop of 4 points the next starts at xyz.data() + 12.
  std::size_t at = 0;
  for (const ContourLoop& L : loops.loops) {
    CadLoop c;
    c.points = xyz.data() + 3 * at;
    c.count = L.count;
    c.closed = L.closed;
    c.depth = L.depth;
    c.area = L.area;
    out.push_back(c);
    at += L.count;
  }
}

// ---- the common part ----

CadFileWriter::~CadFileWriter() { abandon(); }

// Callers build the message from errno or file_->error() before this runs, since abandon()
// destroys file_ and may change errno.
bool CadFileWriter::fail(const std::string& message) {
  error_ = message;
  abandon();
  return false;
}

// Can run again on a writer with nothing open, as open(), fail() and the destructor call it
// without asking. error_ and the counts are kept.
void CadFileWriter::abandon() {
  if (scratch_) std::fclose(scratch_);
  scratch_ = nullptr;
  if (file_) file_->abandon();
  file_.reset();
}

bool CadFileWriter::open(const std::string& path) {
  abandon();
  path_ = path;
  error_.clear();
  planes_ = loops_ = points_ = 0;
  reset();
  // The target is created first: a name that cannot be written is refused before any work.
  file_ = std::make_unique<AtomicFile>(path);
  if (!file_->open())
    return fail("Unable to open file " + path + " to write! (" + file_->error() + ")");
  scratch_ = openScratch(path);
  if (!scratch_)
    return fail("Unable to open file " + path +
                " to write! (no scratch file: " + std::strerror(errno) + ")");
  return true;
}

bool CadFileWriter::addPlane(int plane, const CadLoop* loops, std::size_t n) {
  if (!scratch_) {
    // After a failure its message stays; a writer never opened says so.
    if (error_.empty()) error_ = "Unable to write file " + path_ + "! (the file is not open)";
    return false;
  }
  // A plane with no loops passes: DXF still gets its layer, VTK gets no cells. Loops are numbered
  // from 1 in the messages.
  for (std::size_t i = 0; i < n; ++i) {
    const std::string which =
        "plane " + std::to_string(plane) + ", loop " + std::to_string(i + 1) + ": ";
    if (loops[i].count == 0 || !loops[i].points)
      return fail("Unable to write file " + path_ + "! (" + which + "no points)");
    for (std::size_t k = 0; k < 3 * loops[i].count; ++k)
      if (!std::isfinite(loops[i].points[k]))
        return fail("Unable to write file " + path_ + "! (" + which +
                    "a coordinate is not a finite number)");
    if (!std::isfinite(loops[i].area))
      return fail("Unable to write file " + path_ + "! (" + which +
                  "the area is not a finite number)");
  }
  if (!writePlane(scratch_, plane, loops, n))
    return fail("Unable to write file " + path_ + "! (" + std::strerror(errno) + ")");
  ++planes_;
  loops_ += n;
  for (std::size_t i = 0; i < n; ++i) points_ += loops[i].count;
  return true;
}

bool CadFileWriter::copyScratch(std::FILE* out) {
  // The flush is required between writing and reading one stream, and brings out write errors
  // still held in the buffer. ferror must be asked before rewind, which clears the error mark.
  if (std::fflush(scratch_) != 0 || std::ferror(scratch_)) return false;
  std::rewind(scratch_);
  char buf[1 << 16];
  std::size_t got;
  while ((got = std::fread(buf, 1, sizeof buf, scratch_)) > 0)
    if (std::fwrite(buf, 1, got, out) != got) return false;
  // fread returns 0 both at the end and on an error; this tells them apart.
  return !std::ferror(scratch_);
}

bool CadFileWriter::finish() {
  if (!scratch_ || !file_) {
    if (error_.empty()) error_ = "Unable to write file " + path_ + "! (the file is not open)";
    return false;
  }
  // Cleared so that a failure that sets no errno is not reported with a stale reason.
  errno = 0;
  if (!writeFile(file_->stream())) {
    const int why = errno;
    return fail("Unable to write file " + path_ + "! (" +
                (why ? std::strerror(why) : "the scratch file could not be read back") + ")");
  }
  // From here isOpen() is false, so a second finish() or a late addPlane() is refused.
  std::fclose(scratch_);
  scratch_ = nullptr;
  const bool ok = file_->commit();
  if (!ok) error_ = "Unable to write file " + path_ + "! (" + file_->error() + ")";
  file_.reset();
  return ok;
}

// ---- DXF ----

void DxfFileWriter::reset() {
  layers_.clear();
  // lo_ and hi_ need no reset: with extent_ false the next point overwrites them.
  extent_ = false;
}

bool DxfFileWriter::writePlane(std::FILE* scratch, int plane, const CadLoop* loops, std::size_t n) {
  layers_.push_back(plane);
  const std::string layer = layerName(plane);
  std::string s;
  for (std::size_t i = 0; i < n; ++i) {
    const CadLoop& L = loops[i];
    for (std::size_t j = 0; j < L.count; ++j)
      for (int k = 0; k < 3; ++k) {
        // The first point sets both corners, and extent_ turns true only after its z, so that y
        // and z are not compared with old values. Points (5, 2, 1) and (3, 4, 1) give lo (3, 2, 1)
        // and hi (5, 4, 1).
        const double v = L.points[3 * j + k];
        lo_[k] = extent_ ? std::min(lo_[k], v) : v;
        hi_[k] = extent_ ? std::max(hi_[k], v) : v;
        if (k == 2) extent_ = true;
      }
    if (L.count == 1) {
      group(s, 0, "POINT");
      group(s, 8, layer);
      point(s, L.points);
    } else {
      group(s, 0, "POLYLINE");
      group(s, 8, layer);
      group(s, 66, "1");  // vertices follow
      const double origin[3] = {0, 0, 0};
      point(s, origin);
      group(s, 70, L.closed ? "9" : "8");  // 3-D polyline, closed
      for (std::size_t j = 0; j < L.count; ++j) {
        group(s, 0, "VERTEX");
        group(s, 8, layer);
        point(s, L.points + 3 * j);
        group(s, 70, "32");  // a vertex of a 3-D polyline
      }
      group(s, 0, "SEQEND");
      group(s, 8, layer);
    }
    // A plane of many loops goes out in pieces.
    if (s.size() > (1u << 20)) {
      if (!put(scratch, s)) return false;
      s.clear();
    }
  }
  return put(scratch, s);
}

// Runs after the last plane, when the box and the number of layers are known.
bool DxfFileWriter::writeFile(std::FILE* out) {
  std::string s;
  group(s, 0, "SECTION");
  group(s, 2, "HEADER");
  group(s, 9, "$ACADVER");
  group(s, 1, "AC1009");
  if (extent_) {
    group(s, 9, "$EXTMIN");
    point(s, lo_);
    group(s, 9, "$EXTMAX");
    point(s, hi_);
  }
  group(s, 0, "ENDSEC");

  group(s, 0, "SECTION");
  group(s, 2, "TABLES");
  // LTYPE comes before LAYER, whose entries refer to CONTINUOUS by name.
  group(s, 0, "TABLE");
  group(s, 2, "LTYPE");
  group(s, 70, "1");
  group(s, 0, "LTYPE");
  group(s, 2, "CONTINUOUS");
  group(s, 70, "0");
  group(s, 3, "Solid line");
  group(s, 72, "65");
  group(s, 73, "0");
  group(s, 40, "0.0");
  group(s, 0, "ENDTAB");
  group(s, 0, "TABLE");
  group(s, 2, "LAYER");
  group(s, 70, std::to_string(layers_.size() + 1));
  auto layer = [&s](const std::string& name, int colour) {
    group(s, 0, "LAYER");
    group(s, 2, name);
    group(s, 70, "0");
    group(s, 62, std::to_string(colour));
    group(s, 6, "CONTINUOUS");
  };
  layer("0", 7);
  for (std::size_t i = 0; i < layers_.size(); ++i) {
    // The seventh plane (i = 6) takes colour 1 again; 7 stays with layer 0.
    layer(layerName(layers_[i]), static_cast<int>(i % 6) + 1);
    if (s.size() > (1u << 20)) {
      if (!put(out, s)) return false;
      s.clear();
    }
  }
  group(s, 0, "ENDTAB");
  group(s, 0, "ENDSEC");

  group(s, 0, "SECTION");
  group(s, 2, "BLOCKS");
  group(s, 0, "ENDSEC");
  group(s, 0, "SECTION");
  group(s, 2, "ENTITIES");
  // The head must leave s before copyScratch(), which writes straight to out.
  if (!put(out, s) || !copyScratch(out)) return false;
  s.clear();
  group(s, 0, "ENDSEC");
  group(s, 0, "EOF");
  return put(out, s);
}

// ---- VTK PolyData ----

void VtpFileWriter::reset() { cells_.clear(); }

bool VtpFileWriter::writePlane(std::FILE* scratch, int plane, const CadLoop* loops, std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) {
    const CadLoop& L = loops[i];
    // Cells are kept in the order their points enter the scratch file; writeFile() finds the point
    // numbers again from the counts alone.
    cells_.push_back({plane, static_cast<int>(i + 1), L.depth, L.closed, L.count, L.area});
    for (std::size_t j = 0; j < L.count; ++j) {
      const double* p = L.points + 3 * j;
      s += "          " + shortestDouble(p[0]) + ' ' + shortestDouble(p[1]) + ' ' +
           shortestDouble(p[2]) + '\n';
    }
    if (s.size() > (1u << 20)) {
      if (!put(scratch, s)) return false;
      s.clear();
    }
  }
  return put(scratch, s);
}

bool VtpFileWriter::writeFile(std::FILE* out) {
  std::size_t pointCount = 0;
  for (const Cell& c : cells_) pointCount += c.count;
  std::string s =
      "<?xml version=\"1.0\"?>\n"
      "<VTKFile type=\"PolyData\" version=\"1.0\" byte_order=\"LittleEndian\" "
      "header_type=\"UInt64\">\n"
      "  <PolyData>\n"
      "    <Piece NumberOfPoints=\"" +
      std::to_string(pointCount) + "\" NumberOfVerts=\"0\" NumberOfLines=\"" +
      std::to_string(cells_.size()) +
      "\" NumberOfStrips=\"0\" NumberOfPolys=\"0\">\n"
      "      <CellData Scalars=\"plane\">\n";
  // A cell array: one value per loop, ten to a line.
  auto cellArray = [&](const char* type, const char* name, auto value) {
    s += std::string("        <DataArray type=\"") + type + "\" Name=\"" + name +
         "\" format=\"ascii\">\n";
    for (std::size_t i = 0; i < cells_.size(); ++i) {
      // Index 0, 10 or 20 opens a line, and index 9, 19 or the last cell closes it: 12 cells give
      // lines of 10 and 2.
      s += i % 10 == 0 ? "          " : " ";
      s += value(cells_[i]);
      if (i % 10 == 9 || i + 1 == cells_.size()) s += '\n';
    }
    s += "        </DataArray>\n";
    if (s.size() > (1u << 20)) {
      if (!put(out, s)) return false;
      s.clear();
    }
    return true;
  };
  if (!cellArray("Int32", "plane", [](const Cell& c) { return std::to_string(c.plane); }) ||
      !cellArray("Int32", "loop", [](const Cell& c) { return std::to_string(c.loop); }) ||
      !cellArray("UInt8", "closed",
                 [](const Cell& c) { return std::string(c.closed ? "1" : "0"); }) ||
      !cellArray("Int32", "depth", [](const Cell& c) { return std::to_string(c.depth); }) ||
      !cellArray("Float64", "area", [](const Cell& c) { return shortestDouble(c.area); }))
    return false;
  s += "      </CellData>\n"
       "      <Points>\n"
       "        <DataArray type=\"Float64\" Name=\"Points\" NumberOfComponents=\"3\" "
       "format=\"ascii\">\n";
  if (!put(out, s) || !copyScratch(out)) return false;
  s = "        </DataArray>\n"
      "      </Points>\n"
      "      <Lines>\n"
      "        <DataArray type=\"Int64\" Name=\"connectivity\" format=\"ascii\">\n";
  // The loops' points follow each other: a line is its run of indices, a closed one back to
  // its first.
  std::size_t first = 0;
  // first is the number of the loop's first point in the whole file. A closed loop of 4 points
  // followed by an open one of 3 gives "0 1 2 3 0" and "4 5 6".
  for (const Cell& c : cells_) {
    s += "         ";
    for (std::size_t j = 0; j < c.count; ++j) s += ' ' + std::to_string(first + j);
    if (c.closed && c.count > 1) s += ' ' + std::to_string(first);
    s += '\n';
    first += c.count;
    if (s.size() > (1u << 20)) {
      if (!put(out, s)) return false;
      s.clear();
    }
  }
  s += "        </DataArray>\n"
       "        <DataArray type=\"Int64\" Name=\"offsets\" format=\"ascii\">\n";
  std::size_t end = 0;
  // An offset is where a line ends in the connectivity list, so it must count the repeated first
  // index under the same condition as above: the two loops just described give 5 and 8.
  for (std::size_t i = 0; i < cells_.size(); ++i) {
    const Cell& c = cells_[i];
    end += c.count + (c.closed && c.count > 1 ? 1 : 0);
    s += i % 10 == 0 ? "          " : " ";
    s += std::to_string(end);
    if (i % 10 == 9 || i + 1 == cells_.size()) s += '\n';
    if (s.size() > (1u << 20)) {
      if (!put(out, s)) return false;
      s.clear();
    }
  }
  s += "        </DataArray>\n"
       "      </Lines>\n"
       "    </Piece>\n"
       "  </PolyData>\n"
       "</VTKFile>\n";
  return put(out, s);
}

// ---- the whole list ----

namespace {

// The first failure stops the rest through ok, and its message is copied out before the writer
// goes. An empty plane list still makes a file, without geometry.
bool writeAll(CadFileWriter& w, const std::string& path, const std::vector<CadPlane>& planes,
              std::string& error) {
  bool ok = w.open(path);
  for (std::size_t i = 0; ok && i < planes.size(); ++i)
    ok = w.addPlane(planes[i].number, planes[i].loops.data(), planes[i].loops.size());
  ok = ok && w.finish();
  error = ok ? std::string() : w.error();
  return ok;
}

}  // namespace

bool writeDxfFile(const std::string& path, const std::vector<CadPlane>& planes,
                  std::string& error) {
  DxfFileWriter w;
  return writeAll(w, path, planes, error);
}

bool writeVtpFile(const std::string& path, const std::vector<CadPlane>& planes,
                  std::string& error) {
  VtpFileWriter w;
  return writeAll(w, path, planes, error);
}

}  // namespace planecut
