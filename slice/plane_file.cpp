// Plane files: the header, the records of both types, the echo file of a load.
#include "slice/plane_file.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>

#include "io/atomic_file.h"
#include "io/mapped_file.h"
#include "io/numbers.h"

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

void narrowCorner(const DisplayCube& cube, float corner[3]) {
  for (int k = 0; k < 3; ++k) corner[k] = numbers::narrow(cube.corner[k]);
}

bool finite3(const float p[3]) {
  return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}

// The same normalisation as the mesh's, at the given scale, in single precision. False when a
// coordinate leaves the float range (a point at -3.4e38 of a small mesh): it would reach the echo
// file as "-inf" and give an empty contour.
bool normalisePoint(float p[3], const float corner[3], float s) {
  for (int k = 0; k < 3; ++k) p[k] = (p[k] - corner[k]) * s - 1.5f;
  return finite3(p);
}

// A type-1 point at the mesh's own scale: in single precision where the float cube serves, as
// such lists have always been read; in double for a cube at the ends of the float range (an
// extent below 1e-38, whose scale overflows a float, or one that overflows itself).
bool normaliseMeshPoint(float p[3], const DisplayCube& cube) {
  if (cube.floatWorks()) {
    float corner[3];
    narrowCorner(cube, corner);
    return normalisePoint(p, corner, 3.0f / numbers::narrow(cube.extent));
  }
  const double s = 3.0 / cube.extent;
  for (int k = 0; k < 3; ++k) p[k] = numbers::narrow(s * (p[k] - cube.corner[k]) - 1.5);
  return finite3(p);
}

// The signed distances of the display cube's points to the plane must stay finite too, or
// every vertex classifies as NaN: |normal| * (|center| + 1.5) on each axis, summed in double.
bool distancesFinite(const float normal[3], const float center[3]) {
  double bound = 0;
  for (int k = 0; k < 3; ++k)
    bound += std::fabs(double(normal[k])) * (std::fabs(double(center[k])) + 1.5);
  return bound < 3.0e38;
}

// The loader's test of a type-2 plane: its point (1000-unit coordinates) normalises to finite
// display coordinates, to which the plane's distances stay finite. The point becomes its display
// form.
bool typeTwoPointUsable(const float normal[3], float point[3], const float corner[3]) {
  // Type-2 points are given at a fixed rate of 3/1000 whatever the mesh's size: the planes come
  // from tools that work in a 1000-unit cube, and the writers invert exactly this rate.
  return normalisePoint(point, corner, 0.003f) && distancesFinite(normal, point);
}

}  // namespace

bool typeTwoPlaneLoads(const PlaneFrame& frame, const DisplayCube& cube) {
  float corner[3], point[3];
  narrowCorner(cube, corner);
  for (int k = 0; k < 3; ++k)
    point[k] = numbers::narrow((double(frame.center[k]) + 1.5) * (1000.0 / 3.0) + cube.low(k));
  return finite3(point) && typeTwoPointUsable(frame.normal, point, corner);
}

bool PlaneFile::read(const std::string& path, const DisplayCube& cube) {
  type_ = 0;
  frames_.clear();
  complete_ = false;
  echoName_ = nullptr;
  echoBody_.clear();

  // A plane list that is a FIFO or a device (/dev/zero) would block or never end: only regular
  // files are read, whole, before anything else happens.
  MappedFile file(path);
  if (!file.isOpen()) {
    if (file.notFound())
      std::cout << path << " does not exist!" << std::endl;
    else
      std::cerr << "Unable to open file " << path << " to read! (" << file.error() << ")"
                << std::endl;
    return false;
  }
  MemoryStreamBuf buf(file.text());
  std::istream in(&buf);
  int ftype = 0, lines = 0;
  Field typeField = readInt(in, ftype);
  if (typeField == Field::Ok && ftype != 1 && ftype != 2) {
    std::cout << "Can't recognize this file type!" << std::endl;
    return false;
  }
  if (typeField != Field::Ok || readInt(in, lines) != Field::Ok) {
    std::cerr << path << ": the header (file type and plane count) is missing or not a number"
              << std::endl;
    return false;
  }
  type_ = ftype;
  if (ftype == 1)
    std::cout << "total lines:" << lines << std::endl;
  else
    std::cout << "in read type 2!" << std::endl;
  if (rejectNegativeCount(path, lines)) return false;
  startEcho(path);
  float corner[3];
  narrowCorner(cube, corner);
  complete_ = ftype == 1 ? readType1(in, lines, path, cube) : readType2(in, lines, path, corner);
  return true;
}

void PlaneFile::startEcho(const std::string& path) {
  echoName_ = type_ == 1 ? "plane1.txt" : "plane2.txt";
  std::error_code ec;
  echoSkip_ = std::filesystem::equivalent(path, echoName_, ec) && !ec;
  if (echoSkip_)
    std::cout << path << " is the echo file " << echoName_
              << " of this load; it is loaded and left as it is" << std::endl;
}

void PlaneFile::appendEcho(const char* format, float x, float y, float z) {
  if (echoSkip_) return;
  // "%f" of the largest float takes 46 characters.
  char buf[64 * 3 + 8];
  std::snprintf(buf, sizeof buf, format, x, y, z);
  echoBody_ += buf;
}

// Written whole once the planes are read, so that its header counts the planes that were
// actually loaded.
void PlaneFile::writeEcho() const {
  if (!echoName_ || echoSkip_) return;
  AtomicFile out(echoName_);
  if (!out.open()) {
    std::cout << "Unable to open file " << echoName_ << " to write! (" << out.error()
              << ") The planes are loaded without it." << std::endl;
    return;
  }
  std::fprintf(out.stream(), type_ == 1 ? "1 %d\n" : "2 %d\n", static_cast<int>(frames_.size()));
  std::fputs(echoBody_.c_str(), out.stream());
  if (!out.commit())
    std::cerr << "Unable to write file " << echoName_ << "! (" << out.error()
              << ") The planes are loaded without it." << std::endl;
}

bool PlaneFile::readType1(std::istream& in, int count, const std::string& fileName,
                          const DisplayCube& cube) {
  // Fixed axes of every type-1 plane: the start frame with right and up exchanged. Downstream
  // tools read these axes from the contour files, so they stay as they are.
  static const float pnorm[3] = {0, 0, 1}, py[3] = {0, 1, 0}, px[3] = {1, 0, 0};

  bool ok = true;
  for (int i = 0; i < count; ++i) {
    float xyz[3];
    Field f = readFloats(in, xyz, 3);
    if (f == Field::End || f == Field::Bad) {
      reportBadRecord(fileName, i + 1, count, f, static_cast<int>(frames_.size()));
      ok = false;
      break;
    }
    if (f == Field::NotFinite || !normaliseMeshPoint(xyz, cube) || !distancesFinite(pnorm, xyz)) {
      reportSkippedRecord(fileName, i + 1, count, f == Field::NotFinite ? kNotFinite : kOverflow);
      ok = false;
      continue;
    }
    appendEcho("%f,%f,%f\n", xyz[0], xyz[1], xyz[2]);
    frames_.push_back(makePlaneFrame<const float*>(xyz, pnorm, py, px));
  }
  return ok;
}

bool PlaneFile::readType2(std::istream& in, int count, const std::string& fileName,
                          const float corner[3]) {
  bool ok = true;
  for (int i = 0; i < count; ++i) {
    float rec[12];  // normal, right, up, center
    Field f = readFloats(in, rec, 12);
    if (f == Field::End || f == Field::Bad) {
      reportBadRecord(fileName, i + 1, count, f, static_cast<int>(frames_.size()));
      ok = false;
      break;
    }
    const float* pn = rec;
    const float* pr = rec + 3;
    const float* pu = rec + 6;
    float* center = rec + 9;
    if (f == Field::NotFinite || !typeTwoPointUsable(pn, center, corner)) {
      reportSkippedRecord(fileName, i + 1, count, f == Field::NotFinite ? kNotFinite : kOverflow);
      ok = false;
      continue;
    }
    for (int v = 0; v < 4; ++v)
      appendEcho("%f %f %f\r\n", rec[3 * v], rec[3 * v + 1], rec[3 * v + 2]);
    std::cout << "center:" << center[0] << " " << center[1] << " " << center[2] << std::endl;
    frames_.push_back(makePlaneFrame<const float*>(center, pn, pr, pu));
  }
  return ok;
}

}  // namespace planecut
