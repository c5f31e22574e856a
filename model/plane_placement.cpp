#include "model/plane_placement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <Eigen/Eigenvalues>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>

#include "io/atomic_file.h"
#include "slice/plane_file.h"

namespace planecut {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Three points whose triangle has a sine of its angle at the first point below this are taken as
// collinear: float positions carry about 1e-7 of relative rounding, so below 1e-6 the normal is
// mostly rounding.
constexpr double kCollinearSine = 1e-6;

bool finite3(const MeshVec& v) {
  return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

bool finite3(const Vec3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Adding 0 turns a negative zero into a plain one: frames print and compare as users expect.
Vec3 toVec3(const MeshVec& v) {
  return Vec3(static_cast<float>(v[0] + 0.0), static_cast<float>(v[1] + 0.0),
              static_cast<float>(v[2] + 0.0));
}

MeshVec toMeshVec(const float v[3]) { return {double(v[0]), double(v[1]), double(v[2])}; }
MeshVec toMeshVec(const Vec3& v) { return {double(v.x), double(v.y), double(v.z)}; }

double meshScale(const Model& m) { return 3.0 / m.displayCube().edge(); }

// Display coordinate k of a mesh coordinate.
double displayCoordinate(const Model& m, int k, double v) {
  return meshScale(m) * (v - m.displayCube().low(k)) - 1.5;
}

void refuse(const char* why) { std::printf("%s; the plane stays where it was.\n", why); }

// A plane is kept only where a plane list can hold it, so that save-plane and save-planes write
// what a load takes back; the limit is the loader's own.
constexpr const char* kTooFarForAList =
    "The plane lies too far from the mesh for a plane list to hold it";

// Orthonormal in-plane axes (right, up) for a unit normal whose z is not negative: the start
// axes turned by the smallest rotation taking +z to the normal (Rodrigues' formula with the
// rotation axis z x n, whose length is the sine).
void axesOfUpperNormal(const MeshVec& n, MeshVec& right, MeshVec& up) {
  const double a = 1.0 / (1.0 + n[2]);
  right = {1.0 - n[0] * n[0] * a, -n[0] * n[1] * a, -n[0]};
  up = {-n[0] * n[1] * a, 1.0 - n[1] * n[1] * a, -n[1]};
}

// Writes text to path whole or not at all (a failed write leaves the old file whole); a file
// that exists keeps its permissions, and what is no regular file (a device, a FIFO, a link to
// one) is refused, not replaced.
bool writeTextFile(const std::string& path, const std::string& text) {
  AtomicFile out(path);
  if (!out.open()) {
    std::printf("Unable to open file %s to write! (%s)\n", path.c_str(), out.error().c_str());
    return false;
  }
  std::fputs(text.c_str(), out.stream());
  if (!out.commit()) {
    std::fprintf(stderr, "Unable to write file %s! (%s)\n", path.c_str(), out.error().c_str());
    return false;
  }
  return true;
}

// A load rewrites its echo files, so a list saved under one of their names would be lost by the
// next load, and the loader refuses to read them.
bool refuseEchoFile(const std::string& path) {
  for (const char* echo : {"plane1.txt", "plane2.txt"}) {
    if (sameWriteTarget(path, echo)) {
      std::printf("%s is the echo file that a plane load overwrites; choose another name.\n",
                  path.c_str());
      return true;
    }
  }
  return false;
}

// "%.9g" gives back every float exactly when it is read again. Adding 0 turns a negative zero
// into a plain one, which reads the same and looks less odd.
void appendVector(std::string& out, double x, double y, double z, const char* eol) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "%.9g %.9g %.9g%s", x + 0.0, y + 0.0, z + 0.0, eol);
  out += buf;
}

// The four lines of one type-2 record (normal, right, up, point), each ended by eol.
std::string typeTwoRecord(const Model& m, const PlaneFrame& f, const char* eol) {
  std::string out;
  appendVector(out, f.normal[0], f.normal[1], f.normal[2], eol);
  appendVector(out, f.right[0], f.right[1], f.right[2], eol);
  appendVector(out, f.up[0], f.up[1], f.up[2], eol);
  double p[3];
  for (int k = 0; k < 3; ++k)
    p[k] = (static_cast<double>(f.center[k]) + 1.5) * kTypeTwoUnitsPerDisplayUnit +
           m.displayCube().low(k);
  appendVector(out, p[0], p[1], p[2], eol);
  return out;
}

struct Token {
  std::size_t begin, end;
};

// The white-space separated tokens of text, as the plane loader reads them.
std::vector<Token> tokenize(const std::string& text) {
  std::vector<Token> out;
  std::size_t i = 0;
  const auto space = [&](std::size_t j) {
    return std::isspace(static_cast<unsigned char>(text[j]));
  };
  while (i < text.size()) {
    while (i < text.size() && space(i)) ++i;
    if (i >= text.size()) break;
    std::size_t b = i;
    while (i < text.size() && !space(i)) ++i;
    out.push_back({b, i});
  }
  return out;
}

bool wholeInt(const std::string& s, long& v) {
  char* end = nullptr;
  errno = 0;
  long x = std::strtol(s.c_str(), &end, 10);
  if (end == s.c_str() || *end != '\0' || errno == ERANGE) return false;
  v = x;
  return true;
}

bool wholeFiniteFloat(const std::string& s) {
  char* end = nullptr;
  float x = std::strtof(s.c_str(), &end);
  return end != s.c_str() && *end == '\0' && std::isfinite(x);
}

bool readWholeFile(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  if (in.bad()) return false;
  text = s.str();
  return true;
}

}  // namespace

// ---- coordinates ----

MeshVec displayToMesh(const Model& m, const Vec3& p) {
  const DisplayCube cube = m.displayCube();
  const double inv = cube.edge() / 3.0;
  MeshVec out;
  for (int k = 0; k < 3; ++k) out[k] = (static_cast<double>(p[k]) + 1.5) * inv + cube.low(k);
  return out;
}

bool meshToDisplay(const Model& m, const MeshVec& p, Vec3& out) {
  Vec3 r;
  for (int k = 0; k < 3; ++k) r[k] = static_cast<float>(displayCoordinate(m, k, p[k]));
  if (!finite3(r)) return false;
  out = r;
  return true;
}

double displayToMeshLength(const Model& m, double d) { return d / meshScale(m); }
double meshToDisplayLength(const Model& m, double d) { return d * meshScale(m); }

bool unitNormal(const MeshVec& n, MeshVec& out) {
  if (!finite3(n)) return false;
  // Scaled by the largest component first, so that tiny and huge vectors keep their direction.
  const double big = std::max({std::fabs(n[0]), std::fabs(n[1]), std::fabs(n[2])});
  if (!(big > 0.0)) return false;
  const MeshVec s = {n[0] / big, n[1] / big, n[2] / big};
  const double len = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
  out = {s[0] / len, s[1] / len, s[2] / len};
  return true;
}

// ---- the plane frame ----

PlaneFrame currentPlaneFrame(const Model& m) {
  return makePlaneFrame(m.planeCenter, m.planeNormal, m.planeRight, m.planeUp);
}

void setPlaneFrame(Model& m, const PlaneFrame& f, bool remember) {
  if (remember) m.planeHistory.record(currentPlaneFrame(m));
  m.planeCenter = Vec3(f.center[0], f.center[1], f.center[2]);
  m.planeNormal = Vec3(f.normal[0], f.normal[1], f.normal[2]);
  m.planeRight = Vec3(f.right[0], f.right[1], f.right[2]);
  m.planeUp = Vec3(f.up[0], f.up[1], f.up[2]);
  m.applyFrame();
  m.reslice();
}

PlaneFrame frameWithNormal(const Vec3& center, const MeshVec& n) {
  MeshVec right, up;
  if (n[2] >= 0.0) {
    axesOfUpperNormal(n, right, up);
  } else {
    // Half a turn about the up axis first: the normal goes to -z, the right axis to -x.
    axesOfUpperNormal({-n[0], -n[1], -n[2]}, right, up);
    right = {-right[0], -right[1], -right[2]};
  }
  return makePlaneFrame(center, toVec3(n), toVec3(right), toVec3(up));
}

// ---- setting the plane in mesh coordinates ----

bool planeAtFrame(const Model& m, const MeshVec& point, const MeshVec& normal, PlaneFrame& out) {
  if (!finite3(point) || !finite3(normal)) {
    refuse("The plane needs finite numbers");
    return false;
  }
  MeshVec n;
  if (!unitNormal(normal, n)) {
    refuse("The normal is zero");
    return false;
  }
  Vec3 c;
  if (!meshToDisplay(m, point, c)) {
    refuse("The point lies too far from the mesh to be shown");
    return false;
  }
  const PlaneFrame f = frameWithNormal(c, n);
  if (!typeTwoPlaneLoads(f, m.displayCube())) {
    refuse(kTooFarForAList);
    return false;
  }
  out = f;
  return true;
}

bool axisPlaneFrame(const Model& m, int axis, double value, PlaneFrame& out) {
  if (axis < 0 || axis > 2) return false;
  if (!std::isfinite(value)) {
    refuse("The plane needs a finite number");
    return false;
  }
  const auto d = static_cast<float>(displayCoordinate(m, axis, value));
  if (!std::isfinite(d)) {
    refuse("The value lies too far from the mesh to be shown");
    return false;
  }
  Vec3 c = m.planeCenter;
  // A center that is not finite (a hand-made plane file) would spoil the new frame.
  for (int k = 0; k < 3; ++k)
    if (!std::isfinite(c[k])) c[k] = 0.0f;
  c[axis] = d;
  MeshVec n = {0, 0, 0};
  n[static_cast<std::size_t>(axis)] = 1.0;
  const PlaneFrame f = frameWithNormal(c, n);
  if (!typeTwoPlaneLoads(f, m.displayCube())) {
    refuse(kTooFarForAList);
    return false;
  }
  out = f;
  return true;
}

bool setPlaneAt(Model& m, const MeshVec& point, const MeshVec& normal) {
  PlaneFrame f;
  if (!planeAtFrame(m, point, normal, f)) return false;
  setPlaneFrame(m, f);
  return true;
}

bool setPlaneAxis(Model& m, int axis, double value) {
  PlaneFrame f;
  if (!axisPlaneFrame(m, axis, value, f)) return false;
  setPlaneFrame(m, f);
  return true;
}

namespace {

// A number with the given count of decimals at most, trailing zeros dropped: "12.5", "0", not
// "12.500000" or the "3.854434e-08" that float rounding leaves of a plane at 0.
std::string decimalText(double v, int decimals) {
  if (!std::isfinite(v) || std::fabs(v) >= 1e15 || decimals < 0 || decimals > 30) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.7g", v + 0.0);
    return buf;
  }
  char buf[96];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  std::string t = buf;
  if (t.find('.') != std::string::npos) {
    t.erase(t.find_last_not_of('0') + 1);
    if (t.back() == '.') t.pop_back();
  }
  if (t == "-0") t = "0";
  return t;
}

// Decimals that resolve a millionth of the mesh's size, far finer than a cut can be placed by
// hand and coarser than the float rounding of the display frame (a ten-millionth). So a mesh far
// from the origin keeps its fractions (z = 1000001.5, not 1000002) and a plane at 0 shows 0.
int meshDecimals(const Model& m) {
  const double e = m.displayCube().edge();
  if (!std::isfinite(e) || !(e > 0.0)) return -1;
  return static_cast<int>(std::ceil(-std::log10(e * 1e-6)));
}

}  // namespace

std::string describePlane(const Model& m) {
  const MeshVec p = displayToMesh(m, m.planeCenter);
  MeshVec n = toMeshVec(m.planeNormal);
  if (!unitNormal(n, n)) n = toMeshVec(m.planeNormal);
  const int d = meshDecimals(m);
  // A unit normal: seven decimals, its float's own precision.
  return "Plane in mesh coordinates: point (" + decimalText(p[0], d) + ", " +
         decimalText(p[1], d) + ", " + decimalText(p[2], d) + "), normal (" +
         decimalText(n[0], 7) + ", " + decimalText(n[1], 7) + ", " + decimalText(n[2], 7) + ")";
}

// ---- step sizes ----

bool setShiftStep(Model& m, double meshUnits) {
  const auto d = static_cast<float>(meshToDisplayLength(m, meshUnits));
  if (!std::isfinite(meshUnits) || !(meshUnits > 0.0) || !std::isfinite(d) || !(d > 0.0f)) {
    std::printf("The shift step must be a positive number of mesh units; it stays %g.\n",
                shiftStepMesh(m));
    return false;
  }
  m.planeSteps.shift = d;
  return true;
}

double shiftStepMesh(const Model& m) {
  return displayToMeshLength(m, static_cast<double>(m.planeSteps.shift));
}

bool setTurnStep(Model& m, double degrees) {
  const auto a = static_cast<float>(degrees * kPi / 180.0);
  if (!std::isfinite(degrees) || !(degrees > 0.0) || degrees > 360.0 || !(a > 0.0f)) {
    std::printf("The turn step must be more than 0 and at most 360 degrees.\n");
    return false;
  }
  m.planeSteps.turn = a;
  return true;
}

double turnStepDegrees(const Model& m, float rotScale) {
  return static_cast<double>(m.planeSteps.turnRadians(rotScale)) * 180.0 / kPi;
}

std::string describeSteps(const Model& m, float rotScale) {
  char buf[128];
  std::snprintf(buf, sizeof buf, "Steps: shift %.6g mesh units, turn %.6g degrees",
                shiftStepMesh(m), turnStepDegrees(m, rotScale));
  return buf;
}

// ---- undo and redo ----

bool undoPlane(Model& m) {
  PlaneFrame f;
  if (!m.planeHistory.undo(currentPlaneFrame(m), f)) {
    std::printf("Nothing to undo.\n");
    return false;
  }
  setPlaneFrame(m, f, false);
  return true;
}

bool redoPlane(Model& m) {
  PlaneFrame f;
  if (!m.planeHistory.redo(currentPlaneFrame(m), f)) {
    std::printf("Nothing to redo.\n");
    return false;
  }
  setPlaneFrame(m, f, false);
  return true;
}

// ---- through points ----

std::vector<Vec3> pickedPoints(const Model& m, int count, std::vector<int>* indices) {
  std::vector<Vec3> out;
  std::vector<int> seen;
  const VolumeMesh& c = m.controlMesh;
  for (int s : m.selection) {
    if (count > 0 && static_cast<int>(out.size()) >= count) break;
    if (s < 0 || s >= c.nOriVerts || 3 * static_cast<std::size_t>(s) + 2 >= c.orivertl.size())
      continue;
    bool again = false;
    for (int v : seen) again = again || v == s;
    if (again) continue;
    seen.push_back(s);
    const float* p = &c.orivertl[3 * static_cast<std::size_t>(s)];
    out.emplace_back(p[0], p[1], p[2]);
  }
  if (indices) *indices = seen;
  return out;
}

bool planeThroughPoints(Model& m, const std::vector<Vec3>& points) {
  const std::size_t n = points.size();
  for (const Vec3& p : points)
    if (!finite3(p)) {
      refuse("A point is not a finite number");
      return false;
    }
  if (n == 0 || n == 2) {
    std::printf(
        "A plane goes through 1 point (keeping its normal) or 3 or more, not %zu; the "
        "plane stays where it was.\n",
        n);
    return false;
  }
  if (n == 1) {
    PlaneFrame f = currentPlaneFrame(m);
    for (int k = 0; k < 3; ++k) f.center[k] = points[0][k];
    setPlaneFrame(m, f);
    return true;
  }

  Eigen::Vector3d centroid = Eigen::Vector3d::Zero();
  for (const Vec3& p : points) centroid += Eigen::Vector3d(p.x, p.y, p.z);
  centroid /= static_cast<double>(n);

  Eigen::Vector3d normal;
  if (n == 3) {
    const Eigen::Vector3d a(points[0].x, points[0].y, points[0].z);
    const Eigen::Vector3d u = Eigen::Vector3d(points[1].x, points[1].y, points[1].z) - a;
    const Eigen::Vector3d v = Eigen::Vector3d(points[2].x, points[2].y, points[2].z) - a;
    normal = u.cross(v);
    if (!(normal.norm() > kCollinearSine * u.norm() * v.norm())) {
      refuse("The three points lie on one line");
      return false;
    }
  } else {
    Eigen::Matrix3d cov = Eigen::Matrix3d::Zero();
    for (const Vec3& p : points) {
      const Eigen::Vector3d d = Eigen::Vector3d(p.x, p.y, p.z) - centroid;
      cov += d * d.transpose();
    }
    const Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> solver(cov);
    const Eigen::Vector3d ev = solver.eigenvalues();  // ascending
    // Points on a line spread along one axis only; the plane through them is not fixed.
    if (!(ev[1] > kCollinearSine * kCollinearSine * ev[2])) {
      refuse("The points lie on one line");
      return false;
    }
    normal = solver.eigenvectors().col(0);
  }
  normal.normalize();
  const Eigen::Vector3d old(m.planeNormal.x, m.planeNormal.y, m.planeNormal.z);
  if (normal.dot(old) < 0.0) normal = -normal;

  const Vec3 c(static_cast<float>(centroid[0]), static_cast<float>(centroid[1]),
               static_cast<float>(centroid[2]));
  setPlaneFrame(m, frameWithNormal(c, {normal[0], normal[1], normal[2]}));
  return true;
}

bool planeThroughPicked(Model& m, int count) {
  const std::vector<Vec3> pts = pickedPoints(m, count);
  if (pts.empty()) {
    refuse("No vertex is picked");
    return false;
  }
  return planeThroughPoints(m, pts);
}

// ---- plane lists ----

bool appendPlaneToList(const Model& m, const std::string& path) {
  if (refuseEchoFile(path)) return false;
  std::error_code ec;
  const bool exists = std::filesystem::exists(std::filesystem::status(path, ec));
  std::string text;
  if (exists && !std::filesystem::is_regular_file(std::filesystem::status(path, ec))) {
    std::printf("%s is not a regular file; nothing appended.\n", path.c_str());
    return false;
  }
  if (exists && !readWholeFile(path, text)) {
    std::printf("Unable to read %s (%s); nothing appended.\n", path.c_str(), std::strerror(errno));
    return false;
  }
  const PlaneFrame f = currentPlaneFrame(m);
  const std::vector<Token> tok = tokenize(text);
  if (tok.empty()) {
    // A new list, or an empty file standing for one.
    if (!writeTextFile(path, "2 1\n" + typeTwoRecord(m, f, "\n"))) return false;
    std::printf("Appended the plane to %s (1 plane).\n", path.c_str());
    return true;
  }
  const auto word = [&](std::size_t i) {
    return text.substr(tok[i].begin, tok[i].end - tok[i].begin);
  };
  long type = 0, count = 0;
  if (!wholeInt(word(0), type) || (type != 1 && type != 2) || tok.size() < 2 ||
      !wholeInt(word(1), count) || count < 0) {
    std::printf("%s is not a plane list (its header is not \"2 N\"); nothing appended.\n",
                path.c_str());
    return false;
  }
  if (type == 1) {
    std::printf("%s is a type-1 plane list (points only); nothing appended.\n", path.c_str());
    return false;
  }
  // Counted against the tokens first: a huge count must not overflow the position arithmetic.
  const std::size_t whole = (tok.size() - 2) / 12;
  const std::size_t have = std::min(whole, static_cast<std::size_t>(count));
  for (std::size_t i = 2; i < 2 + 12 * have; ++i) {
    if (!wholeFiniteFloat(word(i))) {
      std::printf("%s: plane %zu of %ld holds a value that is not a number; nothing appended.\n",
                  path.c_str(), (i - 2) / 12 + 1, count);
      return false;
    }
  }
  if (have < static_cast<std::size_t>(count)) {
    std::printf("%s: plane %zu of %ld is missing, the file ends early; nothing appended.\n",
                path.c_str(), have + 1, count);
    return false;
  }
  if (count >= INT_MAX) {
    std::printf("%s holds as many planes as a list can; nothing appended.\n", path.c_str());
    return false;
  }
  const std::size_t need = 2 + 12 * have;
  // The new record goes right after the last one, so text the loader ignores stays after it.
  const char* eol = text.find("\r\n") != std::string::npos ? "\r\n" : "\n";
  const std::size_t at = tok[need - 1].end;
  std::string rest = text.substr(at);
  if (rest.empty()) rest = eol;
  std::string record = typeTwoRecord(m, f, eol);
  record.erase(record.size() - std::strlen(eol));
  const std::string out = text.substr(0, tok[1].begin) + std::to_string(count + 1) +
                          text.substr(tok[1].end, at - tok[1].end) + eol + record + rest;
  if (!writeTextFile(path, out)) return false;
  std::printf("Appended the plane to %s (%ld planes).\n", path.c_str(), count + 1);
  return true;
}

bool writePlaneList(const Model& m, const std::vector<PlaneFrame>& frames,
                    const std::string& path) {
  if (refuseEchoFile(path)) return false;
  std::string text = "2 " + std::to_string(frames.size()) + "\n";
  for (const PlaneFrame& f : frames) text += typeTwoRecord(m, f, "\n");
  if (!writeTextFile(path, text)) return false;
  std::printf("Wrote %zu planes to %s.\n", frames.size(), path.c_str());
  return true;
}

// ---- sweeps ----

bool parseSweepAxis(const std::string& word, SweepAxis& axis) {
  if (word == "x" || word == "X") {
    axis = SweepAxis::X;
  } else if (word == "y" || word == "Y") {
    axis = SweepAxis::Y;
  } else if (word == "z" || word == "Z") {
    axis = SweepAxis::Z;
  } else if (word == "n" || word == "normal") {
    axis = SweepAxis::Normal;
  } else if (word == "pca") {
    axis = SweepAxis::Pca;
  } else {
    return false;
  }
  return true;
}

bool sweepFrames(const Model& m, SweepAxis axis, double from, double to, int n,
                 std::vector<PlaneFrame>& out) {
  if (axis == SweepAxis::Pca) return sweepFramesAt(m, axis, {from, false}, {to, false}, n, out);
  if (!std::isfinite(from) || !std::isfinite(to)) {
    std::printf("A sweep needs finite numbers; nothing was swept.\n");
    return false;
  }
  if (n < 1 || n > kMaxSweepPlanes) {
    std::printf("A sweep holds 1 to %d planes, not %d; nothing was swept.\n", kMaxSweepPlanes, n);
    return false;
  }
  const PlaneFrame cur = currentPlaneFrame(m);
  MeshVec unit = {0, 0, 0};
  if (axis == SweepAxis::Normal && !unitNormal(toMeshVec(cur.normal), unit)) {
    std::printf("The plane's normal is zero; nothing was swept.\n");
    return false;
  }
  std::vector<PlaneFrame> frames;
  frames.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    // The last value is `to` itself rather than from plus the rounded span.
    const double v = i == n - 1 && n > 1 ? to : from + (to - from) * i / std::max(1, n - 1);
    PlaneFrame f = cur;
    if (axis == SweepAxis::Normal) {
      const double d = meshToDisplayLength(m, v);
      for (int k = 0; k < 3; ++k)
        f.center[k] = static_cast<float>(static_cast<double>(cur.center[k]) + d * unit[k]);
    } else {
      const int k = axis == SweepAxis::X ? 0 : (axis == SweepAxis::Y ? 1 : 2);
      Vec3 c(cur.center[0], cur.center[1], cur.center[2]);
      for (int j = 0; j < 3; ++j)
        if (!std::isfinite(c[j])) c[j] = 0.0f;
      c[k] = static_cast<float>(displayCoordinate(m, k, v));
      MeshVec e = {0, 0, 0};
      e[static_cast<std::size_t>(k)] = 1.0;
      f = frameWithNormal(c, e);  // as axisPlaneFrame, without a message per plane
    }
    if (!std::isfinite(f.center[0]) || !std::isfinite(f.center[1]) || !std::isfinite(f.center[2])) {
      std::printf("The sweep reaches too far from the mesh to be shown; nothing was swept.\n");
      return false;
    }
    if (!typeTwoPlaneLoads(f, m.displayCube())) {
      std::printf(
          "The sweep reaches too far from the mesh for a plane list to hold it; nothing was "
          "swept.\n");
      return false;
    }
    frames.push_back(f);
  }
  out = std::move(frames);
  return true;
}

bool parseSweepPosition(const std::string& word, SweepPosition& out, std::string* why) {
  std::string w = word;
  const bool percent = !w.empty() && w.back() == '%';
  if (percent) w.pop_back();
  char* end = nullptr;
  const double v = w.empty() ? 0 : std::strtod(w.c_str(), &end);
  if (w.empty() || end != w.c_str() + w.size() || !std::isfinite(v)) {
    if (why) *why = "expected a number or a percentage such as 20%, not \"" + word + "\"";
    return false;
  }
  if (percent && (v < 0 || v > 100)) {
    if (why) *why = "a percentage from 0% to 100%, not " + word;
    return false;
  }
  out.value = v;
  out.percent = percent;
  return true;
}

namespace {

// The surface's area-weighted centroid and the unit direction of its largest spread, in
// display coordinates (a uniform scale of the mesh's: the same direction in both).
bool surfaceAxis(const SlicePlane& sp, Eigen::Vector3d& centroid, Eigen::Vector3d& dir) {
  const float* v = sp.meshVerts;
  const std::int32_t* t = sp.meshTris;
  if (!v || !t || sp.nMeshTris <= 0) return false;
  double area = 0;
  Eigen::Vector3d first = Eigen::Vector3d::Zero();
  Eigen::Matrix3d second = Eigen::Matrix3d::Zero();
  for (int i = 0; i < sp.nMeshTris; ++i) {
    Eigen::Vector3d p[3];
    bool ok = true;
    for (int k = 0; k < 3; ++k) {
      const std::int32_t idx = t[3 * i + k];
      if (idx < 0 || idx >= sp.nMeshVerts) ok = false;
      if (!ok) break;
      p[k] = Eigen::Vector3d(v[3 * idx], v[3 * idx + 1], v[3 * idx + 2]);
    }
    if (!ok || !p[0].allFinite() || !p[1].allFinite() || !p[2].allFinite()) continue;
    const double a = 0.5 * (p[1] - p[0]).cross(p[2] - p[0]).norm();
    const Eigen::Vector3d s = p[0] + p[1] + p[2];
    area += a;
    first += a * s / 3;
    // Second moment of a triangle: A/12 (sum of p p^T + s s^T).
    second += a / 12 *
              (p[0] * p[0].transpose() + p[1] * p[1].transpose() + p[2] * p[2].transpose() +
               s * s.transpose());
  }
  if (!(area > 0)) return false;
  centroid = first / area;
  const Eigen::Matrix3d cov = second / area - centroid * centroid.transpose();
  Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> eig(cov);
  if (eig.info() != Eigen::Success) return false;
  dir = eig.eigenvectors().col(2).normalized();  // eigenvalues ascend
  if (!dir.allFinite()) return false;
  // One direction of the two: its largest component positive, so that a mesh gives the same
  // sweep every time.
  int big = 0;
  for (int k = 1; k < 3; ++k)
    if (std::fabs(dir[k]) > std::fabs(dir[big])) big = k;
  if (dir[big] < 0) dir = -dir;
  return true;
}

}  // namespace

bool sweepLineOf(const Model& m, SweepAxis axis, SweepLine& out) {
  const SlicePlane& sp = m.slicePlane;
  SweepLine line;
  if (axis == SweepAxis::Pca) {
    Eigen::Vector3d c, d;
    if (!surfaceAxis(sp, c, d)) {
      std::printf("The mesh has no surface to find its axis from; nothing was swept.\n");
      return false;
    }
    const double inv = static_cast<double>(m.boundsExtent) / 3.0;
    for (int k = 0; k < 3; ++k) {
      line.origin[k] = (c[k] + 1.5) * inv + static_cast<double>(m.boundsCorner[k]);
      // Rounding leaves traces of 1e-17 in the components of an axis-aligned direction.
      line.dir[k] = std::fabs(d[k]) < 1e-12 ? 0.0 : d[k];
    }
    unitNormal(line.dir, line.dir);
  } else if (axis == SweepAxis::Normal) {
    const PlaneFrame cur = currentPlaneFrame(m);
    if (!unitNormal(toMeshVec(cur.normal), line.dir)) {
      std::printf("The plane's normal is zero; nothing was swept.\n");
      return false;
    }
    line.origin = displayToMesh(m, Vec3(cur.center[0], cur.center[1], cur.center[2]));
  } else {
    line.origin = {0, 0, 0};
    line.dir = {0, 0, 0};
    line.dir[axis == SweepAxis::X ? 0 : (axis == SweepAxis::Y ? 1 : 2)] = 1;
  }
  // The mesh's extent along the line, over the vertices that are cut.
  double lo = HUGE_VAL, hi = -HUGE_VAL;
  for (int i = 0; i < sp.nMeshVerts && sp.meshVerts; ++i) {
    const float* p = sp.meshVerts + 3 * static_cast<std::size_t>(i);
    if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) continue;
    const MeshVec q = displayToMesh(m, Vec3(p[0], p[1], p[2]));
    double s = 0;
    for (int k = 0; k < 3; ++k) s += (q[k] - line.origin[k]) * line.dir[k];
    lo = std::min(lo, s);
    hi = std::max(hi, s);
  }
  if (!(lo <= hi)) {
    std::printf("The mesh has no vertices to sweep; nothing was swept.\n");
    return false;
  }
  if (axis == SweepAxis::Pca) {
    for (int k = 0; k < 3; ++k) line.origin[k] += lo * line.dir[k];
    hi -= lo;
    lo = 0;
  }
  line.lo = lo;
  line.hi = hi;
  out = line;
  return true;
}

bool sweepFramesAt(const Model& m, SweepAxis axis, SweepPosition from, SweepPosition to, int n,
                   std::vector<PlaneFrame>& out, SweepLine* lineOut, bool* zeroExtent) {
  if (zeroExtent) *zeroExtent = false;
  SweepLine line;
  const bool needLine = axis == SweepAxis::Pca || from.percent || to.percent;
  if (!needLine) {
    // The sweeps in mesh units stay what they were; the line only places their planes.
    if (!sweepFrames(m, axis, from.value, to.value, n, out)) return false;
    if (lineOut) {
      const PlaneFrame cur = currentPlaneFrame(m);
      if (axis == SweepAxis::Normal) {
        unitNormal(toMeshVec(cur.normal), line.dir);
        line.origin = displayToMesh(m, Vec3(cur.center[0], cur.center[1], cur.center[2]));
      } else {
        line.dir = {0, 0, 0};
        line.dir[axis == SweepAxis::X ? 0 : (axis == SweepAxis::Y ? 1 : 2)] = 1;
      }
      *lineOut = line;
    }
    return true;
  }
  if (!sweepLineOf(m, axis, line)) return false;
  if (lineOut) *lineOut = line;
  const char* name = axis == SweepAxis::Pca      ? "pca"
                     : axis == SweepAxis::Normal ? "the plane's normal"
                     : axis == SweepAxis::X      ? "x"
                     : axis == SweepAxis::Y      ? "y"
                                                 : "z";
  if ((from.percent || to.percent) && !(line.hi > line.lo)) {
    std::printf("The mesh has no extent along %s: a sweep by percentages has nothing to span; "
                "nothing was swept.\n",
                name);
    if (zeroExtent) *zeroExtent = true;
    return false;
  }
  auto value = [&](const SweepPosition& p) {
    return p.percent ? line.lo + p.value / 100 * (line.hi - line.lo) : p.value;
  };
  const double a = value(from), b = value(to);
  if (axis == SweepAxis::Pca)
    std::printf("Sweep axis pca: from (%g, %g, %g), direction (%g, %g, %g), mesh length %g.\n",
                line.origin[0], line.origin[1], line.origin[2], line.dir[0], line.dir[1],
                line.dir[2], line.hi);
  if (from.percent || to.percent)
    std::printf("Sweep along %s from %g to %g mesh units (the mesh spans %g to %g).\n", name, a,
                b, line.lo, line.hi);
  if (axis != SweepAxis::Pca) return sweepFrames(m, axis, a, b, n, out);
  if (!std::isfinite(a) || !std::isfinite(b)) {
    std::printf("A sweep needs finite numbers; nothing was swept.\n");
    return false;
  }
  if (n < 1 || n > kMaxSweepPlanes) {
    std::printf("A sweep holds 1 to %d planes, not %d; nothing was swept.\n", kMaxSweepPlanes, n);
    return false;
  }
  std::vector<PlaneFrame> frames;
  frames.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const double v = i == n - 1 && n > 1 ? b : a + (b - a) * i / std::max(1, n - 1);
    const MeshVec p = {line.origin[0] + v * line.dir[0], line.origin[1] + v * line.dir[1],
                       line.origin[2] + v * line.dir[2]};
    Vec3 c;
    if (!meshToDisplay(m, p, c)) {
      std::printf("The sweep reaches too far from the mesh to be shown; nothing was swept.\n");
      return false;
    }
    frames.push_back(frameWithNormal(c, line.dir));
  }
  out = std::move(frames);
  return true;
}

// ---- the store ----

void storePlanes(Model& m, const std::vector<PlaneFrame>& frames) {
  // Handed to a contour sink instead (the batch tool's streamed outputs), the contours are not
  // kept, and the message says so.
  const bool streamed = static_cast<bool>(m.contourSink);
  const std::size_t held = m.contourVerts.size() + frames.size();
  if (!frames.empty()) {
    // The axis records go first: a sink reads them there, and drops them with the contours.
    // Out of memory, they go again: the store stays as it was.
    const std::size_t axesBefore = m.contourFrames.size();
    try {
      for (const PlaneFrame& f : frames)
        for (const float* axis : {f.normal, f.right, f.up})
          m.contourFrames.insert(m.contourFrames.end(), axis, axis + 3);
      m.storeContours(frames);
    } catch (const std::bad_alloc&) {
      m.contourFrames.resize(axesBefore);
      throw;
    }
    const PlaneFrame& last = frames.back();
    m.planeCenter = Vec3(last.center[0], last.center[1], last.center[2]);
    m.planeNormal = Vec3(last.normal[0], last.normal[1], last.normal[2]);
    m.planeRight = Vec3(last.right[0], last.right[1], last.right[2]);
    m.planeUp = Vec3(last.up[0], last.up[1], last.up[2]);
    if (m.selectedContour == -1 && !m.contourVerts.empty()) m.selectedContour = 0;
  }
  m.storeOpOk = true;
  if (streamed)
    std::printf("Cut %zu contour%s straight into the outputs; none stored.\n", frames.size(),
                frames.size() == 1 ? "" : "s");
  else
    std::printf("Stored %zu contour%s, %zu in the store.\n", frames.size(),
                frames.size() == 1 ? "" : "s", held);
}

std::uint64_t storeBytesEstimate(Model& m, const std::vector<PlaneFrame>& frames) {
  if (frames.empty()) return 0;
  constexpr std::size_t kSample = 8;
  std::vector<PlaneFrame> sample;
  const std::size_t n = frames.size();
  for (std::size_t i = 0; i < std::min(n, kSample); ++i)
    sample.push_back(frames[n <= kSample ? i : i * (n - 1) / (kSample - 1)]);
  std::vector<std::vector<float>> points;
  std::vector<std::vector<std::int32_t>> edges;
  m.slicePlane.extractContours(sample, points, edges);
  double bytes = 0;
  for (std::size_t i = 0; i < sample.size(); ++i)
    bytes += double(points[i].capacity()) * sizeof(float) +
             double(edges[i].capacity()) * sizeof(std::int32_t);
  // Besides the points and edges, each contour holds its list headers in the store and while it
  // is cut, its axes and its plane, and the allocator's own bookkeeping of two blocks.
  constexpr double kPerContour =
      4 * sizeof(std::vector<float>) + 9 * sizeof(float) + sizeof(PlaneFrame) + 2 * 32;
  return static_cast<std::uint64_t>((bytes / double(sample.size()) + kPerContour) * double(n));
}

bool saveStoredPlanes(const Model& m, const std::string& path) {
  if (m.contourPlanes.size() != m.contourVerts.size()) {
    std::printf("The stored contours do not all know their plane; nothing written.\n");
    return false;
  }
  return writePlaneList(m, m.contourPlanes, path);
}

}  // namespace planecut
