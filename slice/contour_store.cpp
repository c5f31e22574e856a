// The contour store: plane files, one stored contour per plane, selection and removal.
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

#include "model/model.h"
#include "model/progress.h"

namespace planecut {

namespace {

enum class Field { Ok, End, Bad };

// Plane files are read field by field, so line ends are just white space (LF and CRLF files
// read alike, and a record may be split over lines or share one). A field must be a whole
// token: "1.5abc" is an error in this record rather than a silent misreading of the next one.
Field readFloat(std::istream& in, float& v) {
  std::string tok;
  if (!(in >> tok)) return Field::End;
  char* end = nullptr;
  float x = std::strtof(tok.c_str(), &end);
  // Infinite or NaN coordinates would only give an empty contour without saying why.
  if (end == tok.c_str() || *end != '\0' || !std::isfinite(x)) return Field::Bad;
  v = x;
  return Field::Ok;
}

Field readInt(std::istream& in, int& v) {
  std::string tok;
  if (!(in >> tok)) return Field::End;
  char* end = nullptr;
  errno = 0;
  long x = std::strtol(tok.c_str(), &end, 10);
  if (end == tok.c_str() || *end != '\0' || errno == ERANGE || x < INT_MIN || x > INT_MAX)
    return Field::Bad;
  v = static_cast<int>(x);
  return Field::Ok;
}

// Reads n floats of one record; the first field that is not Ok decides.
Field readFloats(std::istream& in, float* out, int n) {
  for (int i = 0; i < n; ++i) {
    Field f = readFloat(in, out[i]);
    if (f != Field::Ok) return f;
  }
  return Field::Ok;
}

void reportBadRecord(const std::string& fileName, int record, int count, Field what) {
  std::cerr << fileName << ": plane " << record << " of " << count
            << (what == Field::End ? " is missing, the file ends early"
                                   : " holds a value that is not a number")
            << "; kept " << record - 1 << " of " << count << " planes" << std::endl;
}

bool rejectNegativeCount(const std::string& fileName, int count) {
  if (count >= 0) return false;
  std::cerr << fileName << ": the plane count " << count << " is negative" << std::endl;
  return true;
}

// The same normalisation as the mesh's, at the given scale, in single precision.
void normalisePoint(float p[3], const float corner[3], float s) {
  for (int k = 0; k < 3; ++k) p[k] = (p[k] - corner[k]) * s - 1.5f;
}

// An echo file is created before the first record is read, so that a file that cannot be
// created stops the load before anything changes; its text is kept until the end so that the
// header always counts the planes that were actually loaded.
class EchoFile {
 public:
  explicit EchoFile(const char* name) : name_(name) {}
  ~EchoFile() {
    if (f_) std::fclose(f_);
  }
  EchoFile(const EchoFile&) = delete;
  EchoFile& operator=(const EchoFile&) = delete;

  bool create() {
    f_ = std::fopen(name_, "w");
    if (!f_) std::cout << "Unable to open file " << name_ << " to write!" << std::endl;
    return f_ != nullptr;
  }
  void append(const char* format, float x, float y, float z) {
    // "%f" of the largest float takes 46 characters.
    char buf[64 * 3 + 8];
    std::snprintf(buf, sizeof buf, format, x, y, z);
    body_ += buf;
  }
  // Writes the header and the body and closes the file; false after a message on a write error.
  bool finish(const char* headerFormat, int count) {
    std::fprintf(f_, headerFormat, count);
    std::fputs(body_.c_str(), f_);
    bool ok = !std::ferror(f_);
    ok = (std::fclose(f_) == 0) && ok;
    f_ = nullptr;
    if (!ok) std::cerr << "Unable to write file " << name_ << "!" << std::endl;
    return ok;
  }

 private:
  const char* name_;
  std::FILE* f_ = nullptr;
  std::string body_;
};

bool sameFile(const std::string& a, const char* b) {
  std::error_code ec;
  return std::filesystem::equivalent(a, b, ec) && !ec;
}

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
  selectedContour = -1;

  // A load rewrites its echo file; reading from that same file would replace the user's planes
  // by their normalised copy.
  for (const char* echo : {"plane1.txt", "plane2.txt"}) {
    if (sameFile(path, echo)) {
      std::cerr << path << " is the echo file " << echo
                << " that a load overwrites; copy it to another name first" << std::endl;
      return;
    }
  }

  ProgressTask progress("planes of " + path);
  std::ifstream in(path);
  if (!in) {
    std::cout << path << " does not exist!" << std::endl;
    return;
  }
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
void Model::storeContours(const std::vector<PlaneFrame>& frames) {
  if (frames.empty()) return;
  std::vector<std::vector<float>> points;
  std::vector<std::vector<std::int32_t>> edges;
  slicePlane.extractContours(frames, points, edges);
  const PlaneFrame& last = frames.back();
  slicePlane.setFrame(last.center, last.normal, last.right, last.up);
  curVerts = points.back();
  curEdges = edges.back();
  for (std::size_t i = 0; i < frames.size(); ++i) {
    contourVerts.push_back(std::move(points[i]));
    contourEdges.push_back(std::move(edges[i]));
    if (storeProgress) storeProgress(static_cast<int>(i + 1), static_cast<int>(frames.size()));
  }
}

bool Model::readPlanesType1(std::istream& in, int count, const std::string& fileName) {
  std::cout << "total lines:" << count << std::endl;
  if (rejectNegativeCount(fileName, count)) return false;
  const float s = 3.0f / boundsExtent;
  // Fixed axes of every type-1 plane: the start frame with right and up exchanged. Downstream
  // tools read these axes from the contour files, so they stay as they are.
  static const float pnorm[3] = {0, 0, 1}, py[3] = {0, 1, 0}, px[3] = {1, 0, 0};

  EchoFile echo("plane1.txt");
  if (!echo.create()) return false;

  bool ok = true;
  int nLoaded = 0;
  float last[3] = {0, 0, 0};
  std::vector<PlaneFrame> frames;
  for (int i = 0; i < count; ++i) {
    float xyz[3];
    Field f = readFloats(in, xyz, 3);
    if (f != Field::Ok) {
      reportBadRecord(fileName, i + 1, count, f);
      ok = false;
      break;
    }
    normalisePoint(xyz, boundsCorner, s);
    echo.append("%f,%f,%f\n", xyz[0], xyz[1], xyz[2]);
    frames.push_back(makeFrame(xyz, pnorm, py, px));
    contourFrames.insert(contourFrames.end(), pnorm, pnorm + 3);
    contourFrames.insert(contourFrames.end(), py, py + 3);
    contourFrames.insert(contourFrames.end(), px, px + 3);
    for (int k = 0; k < 3; ++k) last[k] = xyz[k];
    ++nLoaded;
  }
  storeContours(frames);
  // With no plane loaded the slice plane still holds the old frame, and so does the Model.
  if (nLoaded > 0) {
    planeNormal = Vec3(pnorm[0], pnorm[1], pnorm[2]);
    planeRight = Vec3(py[0], py[1], py[2]);
    planeUp = Vec3(px[0], px[1], px[2]);
    planeCenter = Vec3(last[0], last[1], last[2]);
  }
  ok = echo.finish("1 %d\n", nLoaded) && ok;
  if (!contourVerts.empty()) selectedContour = 0;
  return ok;
}

bool Model::readPlanesType2(std::istream& in, int count, const std::string& fileName) {
  std::cout << "in read type 2!" << std::endl;
  if (rejectNegativeCount(fileName, count)) return false;
  EchoFile echo("plane2.txt");
  if (!echo.create()) return false;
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
    if (f != Field::Ok) {
      reportBadRecord(fileName, i + 1, count, f);
      ok = false;
      break;
    }
    const float* pn = rec;
    const float* pr = rec + 3;
    const float* pu = rec + 6;
    float* center = rec + 9;
    normalisePoint(center, boundsCorner, s);
    for (int v = 0; v < 4; ++v)
      echo.append("%f %f %f\r\n", rec[3 * v], rec[3 * v + 1], rec[3 * v + 2]);
    std::cout << "center:" << center[0] << " " << center[1] << " " << center[2] << std::endl;
    frames.push_back(makeFrame(center, pn, pr, pu));
    contourFrames.insert(contourFrames.end(), rec, rec + 9);
    for (int k = 0; k < 12; ++k) last[k] = rec[k];
    ++nLoaded;
  }
  storeContours(frames);
  if (nLoaded > 0) {
    planeNormal = Vec3(last[0], last[1], last[2]);
    planeRight = Vec3(last[3], last[4], last[5]);
    planeUp = Vec3(last[6], last[7], last[8]);
    planeCenter = Vec3(last[9], last[10], last[11]);
  }
  ok = echo.finish("2 %d\n", nLoaded) && ok;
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
