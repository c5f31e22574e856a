/*
 * Turns the vertex and index arrays filled by a derived reader into a cropped surface with its
 * normalising cube, and parses and quotes number tokens for text formats. The derived reader fills
 * verts_ and tris_, then calls finish, which sets the crop box, the counts and the reduced
 * triangle list. The cube is computed from that crop box, so finish must run first. getGeometry
 * then moves the arrays out.
 */
#include "io/surface_reader.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <system_error>
#include <utility>

#include "io/numbers.h"
#include "io/text_scanner.h"

namespace planecut {

namespace {

// Numbers as exporters print them, "%f" or "%e" ("-1.234567e-01"): when the digits form an
// integer m < 2^24 and the power of ten p that scales it lies in -10 .. 10, m and 10^|p| are
// exact floats and one multiplication or division rounds correctly.
bool fastNumber(const char* p, const char* e, float& v) {
  bool neg = false;
  if (p < e && (*p == '-' || *p == '+')) neg = *p++ == '-';
  std::uint32_t m = 0;
  int digits = 0, frac = 0;
  for (; p < e && static_cast<unsigned>(*p - '0') <= 9; ++p) {
    // At most eight digits keep m within 32 bits (99999999 < 2^32). Leading zeros count too, so
    // "0.00000001" goes to the general parser.
    if (++digits > 8) return false;
    m = m * 10 + static_cast<std::uint32_t>(*p - '0');
  }
  if (p < e && *p == '.')
    for (++p; p < e && static_cast<unsigned>(*p - '0') <= 9; ++p) {
      if (++digits > 8) return false;
      m = m * 10 + static_cast<std::uint32_t>(*p - '0');
      ++frac;
    }
  if (digits == 0 || m >= (1u << 24)) return false;
  int x = 0;
  if (p < e) {
    if (*p != 'e' && *p != 'E') return false;
    ++p;
    bool negExp = false;
    if (p < e && (*p == '-' || *p == '+')) negExp = *p++ == '-';
    int xd = 0;
    for (; p < e && static_cast<unsigned>(*p - '0') <= 9; ++p) {
      if (++xd > 3) return false;
      x = x * 10 + (*p - '0');
    }
    if (xd == 0 || p != e) return false;
    if (negExp) x = -x;
  }
  // "-1.234567e-01" gives m = 1234567, frac = 6 and x = -1, so pow = -7 and the result is
  // -(1234567 / 10^7). It divides because 10^-7 has no exact float, and multiplying by it would
  // round twice.
  const int pow = x - frac;
  if (pow < -10 || pow > 10) return false;
  const float f = pow >= 0 ? static_cast<float>(m) * detail::kPow10f[pow]
                           : static_cast<float>(m) / detail::kPow10f[-pow];
  v = neg ? -f : f;
  return true;
}

}  // namespace

bool parseFloatToken(const char* b, const char* e, float& v) {
  if (fastNumber(b, e, v)) return true;
  if (b < e && *b == '+') ++b;  // from_chars takes '-' but not '+'
  auto r = std::from_chars(b, e, v);
  if (r.ec == std::errc::result_out_of_range) {
    double d = 0;
    auto rd = std::from_chars(b, e, d);
    if (rd.ec != std::errc() && rd.ec != std::errc::result_out_of_range) return false;
    v = numbers::narrow(d);
    return rd.ptr == e;
  }
  // The end check refuses a token with a numeric prefix: "1.5x" parses as 1.5 but stops at the
  // "x".
  return r.ec == std::errc() && r.ptr == e;
}

std::string quoteToken(const char* b, const char* e) {
  std::string s = "'";
  for (const char* p = b; p < e && p < b + 24; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (c >= 0x20 && c < 0x7f) {
      s += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      s += hex;
    }
  }
  if (e - b > 24) s += "...";
  return s + "'";
}

void SurfaceReader::failOpen(const std::string& reason) {
  std::printf("Unable to open file %s: %s\n", name_.c_str(), reason.c_str());
  failed_ = true;
}

bool SurfaceReader::fail(const std::string& where, const std::string& what) {
  std::printf("Error reading %s, %s: %s\n", name_.c_str(), where.c_str(), what.c_str());
  failed_ = true;
  nVerts_ = nTris_ = 0;
  for (int k = 0; k < 3; ++k) cropLo_[k] = cropHi_[k] = 0.0;
  std::vector<float>().swap(verts_);
  std::vector<std::int32_t>().swap(tris_);
  return false;
}

void SurfaceReader::finish(const Vec3& cropLow, const Vec3& cropHigh) {
  const std::size_t n = verts_.size() / 3;
  float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
  // Seeding from the first vertex keeps the origin out of the box; without vertices the box stays
  // at zero.
  if (n > 0)
    for (int k = 0; k < 3; ++k) lo[k] = hi[k] = verts_[static_cast<std::size_t>(k)];
  for (std::size_t i = 0; i < n; ++i)
    for (int k = 0; k < 3; ++k) {
      const float x = verts_[3 * i + static_cast<std::size_t>(k)];
      lo[k] = x < lo[k] ? x : lo[k];
      hi[k] = x > hi[k] ? x : hi[k];
    }
  float extent = hi[0] - lo[0];
  if (hi[1] - lo[1] > extent) extent = hi[1] - lo[1];
  if (hi[2] - lo[2] > extent) extent = hi[2] - lo[2];
  std::printf("Low corner: %f %f %f   High corner %f %f %f \n", lo[0], lo[1], lo[2], hi[0], hi[1],
              hi[2]);
  std::printf("Maxdif: %f \n", extent);

  // The crop box in double precision, so fractions 0 and 1 give exactly the bounding box.
  bool boxInside = true;
  float loF[3], hiF[3];
  for (int k = 0; k < 3; ++k) {
    // The fraction 1 is the high corner itself: lo + (hi - lo) can miss it when lo is far larger
    // than hi in magnitude, and the whole box would then lose the faces at its high side.
    const double span = static_cast<double>(hi[k]) - static_cast<double>(lo[k]);
    cropLo_[k] = cropLow[k] == 1.0f ? hi[k] : lo[k] + span * cropLow[k];
    cropHi_[k] = cropHigh[k] == 1.0f ? hi[k] : lo[k] + span * cropHigh[k];
    // Stays true while the crop box encloses the whole bounding box on each axis; the triangle
    // filter below is then skipped.
    boxInside = boxInside && cropLo_[k] <= lo[k] && cropHi_[k] >= hi[k];
    // The float bounds that compare exactly as the double ones.
    loF[k] = numbers::narrow(cropLo_[k]);
    // Narrowing may land just below the double bound and admit a float outside it. The next float
    // up is then the smallest one inside, so the vertex tests can run in float without changing
    // their outcome.
    if (loF[k] < cropLo_[k]) loF[k] = std::nextafter(loF[k], HUGE_VALF);
    hiF[k] = numbers::narrow(cropHi_[k]);
    if (hiF[k] > cropHi_[k]) hiF[k] = std::nextafter(hiF[k], -HUGE_VALF);
  }
  if (!boxInside) {
    std::vector<std::uint8_t> inside(n);
    for (std::size_t i = 0; i < n; ++i) {
      const float* q = &verts_[3 * i];
      inside[i] = (q[0] >= loF[0]) & (q[0] <= hiF[0]) & (q[1] >= loF[1]) & (q[1] <= hiF[1]) &
                  (q[2] >= loF[2]) & (q[2] <= hiF[2]);
    }
    // Compacts in place: kept never passes t, so no unread triangle is overwritten. If triangles 0
    // and 2 of three survive, entries 6..8 move to 3..5.
    std::size_t kept = 0;
    for (std::size_t t = 0; t + 2 < tris_.size(); t += 3) {
      const std::int32_t a = tris_[t], b = tris_[t + 1], c = tris_[t + 2];
      // A triangle needs all three corners inside; one that straddles the crop box is dropped
      // whole, not clipped.
      if (!(inside[static_cast<std::size_t>(a)] & inside[static_cast<std::size_t>(b)] &
            inside[static_cast<std::size_t>(c)]))
        continue;
      tris_[kept] = a;
      tris_[kept + 1] = b;
      tris_[kept + 2] = c;
      kept += 3;
    }
    tris_.resize(kept);
  }
  // Counts every vertex, even those that no remaining triangle uses: verts_ is not compacted, so
  // the indices in tris_ stay valid.
  nVerts_ = static_cast<int>(n);
  nTris_ = static_cast<int>(tris_.size() / 3);
  std::printf("Triangles in the box: %d\n", nTris_);
}

void SurfaceReader::getGeometry(std::vector<float>& verts, std::vector<VertexCell>& cubes,
                                std::vector<std::uint8_t>& cubeprops,
                                std::vector<std::int32_t>& tris,
                                std::vector<std::uint8_t>& triprops,
                                std::vector<std::int32_t>& quads,
                                std::vector<std::uint8_t>& quadprops) {
  // The arrays can be taken only once. The counts and the crop box stay behind, so triangleCount
  // and boundingCube still answer afterwards.
  verts = std::move(verts_);
  tris = std::move(tris_);
  cubes.clear();
  cubeprops.clear();
  triprops.clear();
  quads.clear();
  quadprops.clear();
}

float SurfaceReader::getBoundingCube(float corner[3]) {
  double c[3];
  const double edge = boundingCube(c);
  for (int k = 0; k < 3; ++k) corner[k] = numbers::narrow(c[k]);
  return numbers::narrow(edge);
}

double SurfaceReader::boundingCube(double corner[3]) {
  double edge = cropHi_[0] - cropLo_[0];
  if (cropHi_[1] - cropLo_[1] > edge) edge = cropHi_[1] - cropLo_[1];
  if (cropHi_[2] - cropLo_[2] > edge) edge = cropHi_[2] - cropLo_[2];
  // Centres the cube on each axis: a crop box of 0..4, 0..2, 0..2 has edge 4 and corner (0, -1,
  // -1).
  for (int k = 0; k < 3; ++k) corner[k] = (cropLo_[k] + cropHi_[k]) / 2 - edge / 2;
  // The float cube where it exists, so that ordinary meshes are placed exactly as before.
  if (std::isfinite(numbers::narrow(edge))) {
    // Rounding both corner and edge makes this agree with getBoundingCube. A side from -3e38 to
    // 3e38 has edge 6e38, beyond float, and keeps the double values.
    for (int k = 0; k < 3; ++k) corner[k] = numbers::narrow(corner[k]);
    edge = numbers::narrow(edge);
  }
  return edge;
}

}  // namespace planecut
