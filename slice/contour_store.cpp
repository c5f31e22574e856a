// The contour store: plane files, one stored contour per plane, selection and removal.
#include <algorithm>
#include <cassert>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <system_error>

#include "io/atomic_file.h"
#include "io/mapped_file.h"
#include "io/numbers.h"
#include "model/model.h"
#include "model/progress.h"

namespace planecut {

namespace {

// NotFinite: a whole number token that is "nan", "inf" or beyond the float range. Unlike text
// that is no number at all, it ends its record cleanly, so only that plane is refused.
enum class Field { Ok, End, Bad, NotFinite };

// Plane files are read field by field, so line ends are just white space (LF and CRLF files
// read alike, and a record may be split over lines or share one). A field must be a whole
// token: "1.5abc" is an error in this record rather than a silent misreading of the next one.
Field readFloat(std::istream& in, float& v) {
  std::string tok;
  if (!(in >> tok)) return Field::End;
  float x = 0;
  if (!numbers::parseFloat(tok, x)) return Field::Bad;
  // Infinite or NaN coordinates would only give an empty contour without saying why.
  if (!std::isfinite(x)) return Field::NotFinite;
  v = x;
  return Field::Ok;
}

Field readInt(std::istream& in, int& v) {
  std::string tok;
  if (!(in >> tok)) return Field::End;
  return numbers::parseInt(tok, v) ? Field::Ok : Field::Bad;
}

// Reads the n floats of one record. Text that is no number or the end of the file decide at
// once; a value that is not finite is reported after the rest of the record has been read, so
// the next record starts where it should.
Field readFloats(std::istream& in, float* out, int n) {
  Field result = Field::Ok;
  for (int i = 0; i < n; ++i) {
    Field f = readFloat(in, out[i]);
    if (f == Field::End || f == Field::Bad) return f;
    if (f == Field::NotFinite) result = f;
  }
  return result;
}

void reportBadRecord(const std::string& fileName, int record, int count, Field what, int kept) {
  std::cerr << fileName << ": plane " << record << " of " << count
            << (what == Field::End ? " is missing, the file ends early"
                                   : " holds a value that is not a number")
            << "; kept " << kept << " of " << count << " planes" << std::endl;
}

// A plane that cannot be used is left out; the planes after it still load.
void reportSkippedRecord(const std::string& fileName, int record, int count, const char* why) {
  std::cerr << fileName << ": plane " << record << " of " << count << " " << why
            << "; the plane is skipped" << std::endl;
}
constexpr const char* kNotFinite = "holds a value that is not a finite number";
constexpr const char* kOverflow = "holds a value that overflows once normalised";

bool rejectNegativeCount(const std::string& fileName, int count) {
  if (count >= 0) return false;
  std::cerr << fileName << ": the plane count " << count << " is negative" << std::endl;
  return true;
}

// The same normalisation as the mesh's, at the given scale, in single precision. False when a
// coordinate leaves the float range (a point at -3.4e38 of a small mesh): it would reach the echo
// file as "-inf" and give an empty contour.
bool normalisePoint(float p[3], const float corner[3], float s) {
  for (int k = 0; k < 3; ++k) p[k] = (p[k] - corner[k]) * s - 1.5f;
  return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}

// The signed distances of the display cube's points to the plane must stay finite too, or
// every vertex classifies as NaN: |normal| * (|center| + 1.5) on each axis, summed in double.
bool distancesFinite(const float normal[3], const float center[3]) {
  double bound = 0;
  for (int k = 0; k < 3; ++k)
    bound += std::fabs(double(normal[k])) * (std::fabs(double(center[k])) + 1.5);
  return bound < 3.0e38;
}

// The echo file of a load, written whole once the planes are read, so that its header counts
// the planes that were actually loaded. It only mirrors the load: when it cannot be written (a
// read-only folder, a full disk) the load says so and goes on, and it is not written at all when
// it is the very file being loaded.
class EchoFile {
 public:
  EchoFile(const char* name, const std::string& loadedPath) : name_(name) {
    std::error_code ec;
    skip_ = std::filesystem::equivalent(loadedPath, name, ec) && !ec;
    if (skip_)
      std::cout << loadedPath << " is the echo file " << name
                << " of this load; it is loaded and left as it is" << std::endl;
  }
  void append(const char* format, float x, float y, float z) {
    if (skip_) return;
    // "%f" of the largest float takes 46 characters.
    char buf[64 * 3 + 8];
    std::snprintf(buf, sizeof buf, format, x, y, z);
    body_ += buf;
  }
  void finish(const char* headerFormat, int count) {
    if (skip_) return;
    AtomicFile out(name_);
    if (!out.open()) {
      std::cout << "Unable to open file " << name_ << " to write! (" << out.error()
                << ") The planes are loaded without it." << std::endl;
      return;
    }
    std::fprintf(out.stream(), headerFormat, count);
    std::fputs(body_.c_str(), out.stream());
    if (!out.commit())
      std::cerr << "Unable to write file " << name_ << "! (" << out.error()
                << ") The planes are loaded without it." << std::endl;
  }

 private:
  const char* name_;
  bool skip_ = false;
  std::string body_;
};

PlaneFrame makeFrame(const float center[3], const float normal[3], const float right[3],
                     const float up[3]) {
  PlaneFrame fr;
  for (int k = 0; k < 3; ++k) {
    fr.center[k] = center[k];
    fr.normal[k] = normal[k];
    fr.right[k] = right[k];
    fr.up[k] = up[k];
  }
  return fr;
}

}  // namespace

void Model::loadPlanes() { loadPlaneFile("plane.txt"); }

void Model::loadPlaneFile(const std::string& path) {
  storeOpOk = false;
  contourVerts.clear();
  contourEdges.clear();
  contourFrames.clear();
  contourPlanes.clear();
  selectedContour = -1;

  ProgressTask progress("planes of " + path);
  // A plane list that is a FIFO or a device (/dev/zero) would block or never end: only regular
  // files are read, whole, before anything else happens.
  MappedFile file(path);
  if (!file.isOpen()) {
    if (file.notFound())
      std::cout << path << " does not exist!" << std::endl;
    else
      std::cerr << "Unable to open file " << path << " to read! (" << file.error() << ")"
                << std::endl;
    return;
  }
  MemoryStreamBuf buf(file.text());
  std::istream in(&buf);
  int ftype = 0, lines = 0;
  Field typeField = readInt(in, ftype);
  if (typeField == Field::Ok && ftype != 1 && ftype != 2) {
    std::cout << "Can't recognize this file type!" << std::endl;
    return;
  }
  if (typeField != Field::Ok || readInt(in, lines) != Field::Ok) {
    std::cerr << path << ": the header (file type and plane count) is missing or not a number"
              << std::endl;
    return;
  }
  storeOpOk = ftype == 1 ? readPlanesType1(in, lines, path) : readPlanesType2(in, lines, path);
}

// Extracts the contours of the planes read (on both cores: they are independent of each
// other), stores them in file order and leaves the slice plane and the current contour at the
// last plane, exactly as extracting them one after the other would.
bool Model::storeContours(const std::vector<PlaneFrame>& frames) {
  if (frames.empty()) return true;
  // The plane ends at the last of the frames; the one it leaves can be gone back to.
  planeHistory.record(planeCenter, planeNormal, planeRight, planeUp);
  std::vector<std::vector<float>> points;
  std::vector<std::vector<std::int32_t>> edges;
  if (!contourSink) {
    slicePlane.extractContours(frames, points, edges);
    const PlaneFrame& last = frames.back();
    slicePlane.setFrame(last.center, last.normal, last.right, last.up);
    curVerts = points.back();
    curEdges = edges.back();
    for (std::size_t i = 0; i < frames.size(); ++i) {
      contourVerts.push_back(std::move(points[i]));
      contourEdges.push_back(std::move(edges[i]));
      contourPlanes.push_back(frames[i]);
      if (storeProgress) storeProgress(static_cast<int>(i + 1), static_cast<int>(frames.size()));
    }
    return true;
  }
  // Streamed: a chunk of planes at a time keeps both cores busy while only the chunk's
  // contours are held. The readers appended the planes' axis records to contourFrames already.
  constexpr std::size_t kChunk = 64;
  const std::size_t base = contourFrames.size() / 9 - frames.size();
  auto cut = [&](std::size_t start) {
    const std::vector<PlaneFrame> chunk(
        frames.begin() + static_cast<std::ptrdiff_t>(start),
        frames.begin() + static_cast<std::ptrdiff_t>(std::min(frames.size(), start + kChunk)));
    slicePlane.extractContours(chunk, points, edges);
    return chunk;
  };
  if (contourPrepass) {
    ProgressTask measuring("measuring the contours", static_cast<long long>(frames.size()));
    for (std::size_t start = 0; start < frames.size(); start += kChunk) {
      const std::size_t count = cut(start).size();
      for (std::size_t i = 0; i < count; ++i)
        contourPrepass(start + i, &contourFrames[9 * (base + start + i)], points[i], edges[i]);
      measuring.update(static_cast<long long>(start + count));
    }
  }
  bool ok = true;
  std::size_t done = 0;
  for (std::size_t start = 0; start < frames.size() && ok; start += kChunk) {
    const std::vector<PlaneFrame> chunk = cut(start);
    for (std::size_t i = 0; i < chunk.size(); ++i) {
      const std::size_t k = start + i;
      if (!contourSink(k, chunk[i], &contourFrames[9 * (base + k)], points[i], edges[i])) {
        ok = false;
        break;
      }
      done = k + 1;
      slicePlane.setFrame(chunk[i].center, chunk[i].normal, chunk[i].right, chunk[i].up);
      curVerts.swap(points[i]);
      curEdges.swap(edges[i]);
      if (storeProgress) storeProgress(static_cast<int>(done), static_cast<int>(frames.size()));
    }
  }
  contourFrames.resize(9 * base);
  return ok;
}

bool Model::readPlanesType1(std::istream& in, int count, const std::string& fileName) {
  std::cout << "total lines:" << count << std::endl;
  if (rejectNegativeCount(fileName, count)) return false;
  const float s = 3.0f / boundsExtent;
  // Fixed axes of every type-1 plane: the start frame with right and up exchanged. Downstream
  // tools read these axes from the contour files, so they stay as they are.
  static const float pnorm[3] = {0, 0, 1}, py[3] = {0, 1, 0}, px[3] = {1, 0, 0};

  EchoFile echo("plane1.txt", fileName);

  bool ok = true;
  int nLoaded = 0;
  float last[3] = {0, 0, 0};
  std::vector<PlaneFrame> frames;
  for (int i = 0; i < count; ++i) {
    float xyz[3];
    Field f = readFloats(in, xyz, 3);
    if (f == Field::End || f == Field::Bad) {
      reportBadRecord(fileName, i + 1, count, f, nLoaded);
      ok = false;
      break;
    }
    if (f == Field::NotFinite || !normalisePoint(xyz, boundsCorner, s) ||
        !distancesFinite(pnorm, xyz)) {
      reportSkippedRecord(fileName, i + 1, count, f == Field::NotFinite ? kNotFinite : kOverflow);
      ok = false;
      continue;
    }
    echo.append("%f,%f,%f\n", xyz[0], xyz[1], xyz[2]);
    frames.push_back(makeFrame(xyz, pnorm, py, px));
    contourFrames.insert(contourFrames.end(), pnorm, pnorm + 3);
    contourFrames.insert(contourFrames.end(), py, py + 3);
    contourFrames.insert(contourFrames.end(), px, px + 3);
    for (int k = 0; k < 3; ++k) last[k] = xyz[k];
    ++nLoaded;
  }
  ok = storeContours(frames) && ok;
  // With no plane loaded the slice plane still holds the old frame, and so does the Model.
  if (nLoaded > 0) {
    planeNormal = Vec3(pnorm[0], pnorm[1], pnorm[2]);
    planeRight = Vec3(py[0], py[1], py[2]);
    planeUp = Vec3(px[0], px[1], px[2]);
    planeCenter = Vec3(last[0], last[1], last[2]);
  }
  echo.finish("1 %d\n", nLoaded);
  if (!contourVerts.empty()) selectedContour = 0;
  return ok;
}

bool Model::readPlanesType2(std::istream& in, int count, const std::string& fileName) {
  std::cout << "in read type 2!" << std::endl;
  if (rejectNegativeCount(fileName, count)) return false;
  EchoFile echo("plane2.txt", fileName);
  // Type-2 points are given at a fixed rate of 3/1000 whatever the mesh's size: the planes come
  // from tools that work in a 1000-unit cube, and the writers invert exactly this rate.
  const float s = 0.003f;

  bool ok = true;
  int nLoaded = 0;
  float last[12] = {};
  std::vector<PlaneFrame> frames;
  for (int i = 0; i < count; ++i) {
    float rec[12];  // normal, right, up, center
    Field f = readFloats(in, rec, 12);
    if (f == Field::End || f == Field::Bad) {
      reportBadRecord(fileName, i + 1, count, f, nLoaded);
      ok = false;
      break;
    }
    const float* pn = rec;
    const float* pr = rec + 3;
    const float* pu = rec + 6;
    float* center = rec + 9;
    if (f == Field::NotFinite || !normalisePoint(center, boundsCorner, s) ||
        !distancesFinite(pn, center)) {
      reportSkippedRecord(fileName, i + 1, count, f == Field::NotFinite ? kNotFinite : kOverflow);
      ok = false;
      continue;
    }
    for (int v = 0; v < 4; ++v)
      echo.append("%f %f %f\r\n", rec[3 * v], rec[3 * v + 1], rec[3 * v + 2]);
    std::cout << "center:" << center[0] << " " << center[1] << " " << center[2] << std::endl;
    frames.push_back(makeFrame(center, pn, pr, pu));
    contourFrames.insert(contourFrames.end(), rec, rec + 9);
    for (int k = 0; k < 12; ++k) last[k] = rec[k];
    ++nLoaded;
  }
  ok = storeContours(frames) && ok;
  if (nLoaded > 0) {
    planeNormal = Vec3(last[0], last[1], last[2]);
    planeRight = Vec3(last[3], last[4], last[5]);
    planeUp = Vec3(last[6], last[7], last[8]);
    planeCenter = Vec3(last[9], last[10], last[11]);
  }
  echo.finish("2 %d\n", nLoaded);
  if (!contourVerts.empty()) selectedContour = 0;
  return ok;
}

void Model::selectNextContour() {
  const int n = static_cast<int>(contourVerts.size());
  // The selection is -1 or a valid index, so -1 moves to 0 and the last wraps to 0.
  selectedContour = n == 0 ? -1 : (selectedContour + 1) % n;
  storeOpOk = true;
}

void Model::removeSelectedContour() {
  std::cout << "to remove " << selectedContour << "th contour" << std::endl;
  const int n = static_cast<int>(contourVerts.size());
  assert(contourEdges.size() == contourVerts.size() && contourFrames.size() == 9u * n);
  if (selectedContour < 0 || selectedContour >= n) {
    std::cout << "The selected contour does not exist! Error!" << std::endl;
    storeOpOk = false;
    return;
  }
  const auto k = static_cast<std::size_t>(selectedContour);
  contourVerts.erase(contourVerts.begin() + static_cast<std::ptrdiff_t>(k));
  contourEdges.erase(contourEdges.begin() + static_cast<std::ptrdiff_t>(k));
  contourFrames.erase(contourFrames.begin() + static_cast<std::ptrdiff_t>(9 * k),
                      contourFrames.begin() + static_cast<std::ptrdiff_t>(9 * k + 9));
  if (k < contourPlanes.size())
    contourPlanes.erase(contourPlanes.begin() + static_cast<std::ptrdiff_t>(k));
  // The selection steps past the removed contour: removing k from the middle selects the
  // contour that stood at k + 2; removing the last one wraps to 0.
  const int m = n - 1;
  if (m == 0)
    selectedContour = -1;
  else if (selectedContour > m - 1)
    selectedContour = 0;
  else
    selectedContour = (selectedContour + 1) % m;
  storeOpOk = true;
}

}  // namespace planecut
