// Colourings of the display vertices from outside data, and the reference-point distances.

#include "tools/vertex_colors.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "io/mapped_file.h"
#include "tools/mrc_reader.h"
#include "tools/point_grid.h"

namespace planecut {

namespace {

// Reach of the reference-distance search, in display units; it is also the distance shown as 1.
constexpr float kRefDistanceRadius = 0.15f;
// Half-width of the box around a vertex in which points of "distance.pst" count.
constexpr float kDistanceReach = 1.0f;

struct Ramp {
  float low[3];
  float high[3];
};
constexpr Ramp kMrcRamp = {{0.5f, 0.5f, 0.5f}, {1.0f, 0.6f, 0.0f}};
constexpr Ramp kDistanceRamp = {{0.0f, 0.2f, 1.0f}, {1.0f, 0.2f, 0.0f}};

// Smallest and largest of the values whose `has` flag is set (all when has is empty), as the
// first value opening both and each later one moving one end.
bool valueRange(const std::vector<double>& values, const std::vector<char>& has, double& lo,
                double& hi) {
  bool any = false;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (!has.empty() && !has[i]) continue;
    const double v = values[i];
    if (!any) {
      lo = hi = v;
      any = true;
    } else if (v > hi) {
      hi = v;
    } else if (v < lo) {
      lo = v;
    }
  }
  return any;
}

// Colours spread over the ramp; values without a flag, and every value when all are equal
// (the scaling would divide 0 by 0), take the low colour.
std::vector<float> rampColors(const std::vector<double>& values, const std::vector<char>& has,
                              double lo, double hi, const Ramp& ramp) {
  std::vector<float> colors(3 * values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    const bool valued = has.empty() || has[i];
    const double t = valued && hi > lo ? (values[i] - lo) / (hi - lo) : 0.0;
    for (int k = 0; k < 3; ++k)
      colors[3 * i + static_cast<std::size_t>(k)] =
          static_cast<float>(ramp.low[k] + (ramp.high[k] - ramp.low[k]) * t);
  }
  return colors;
}

// Only a regular file counts: a FIFO would block the open, a device would never end.
bool fileOpens(const char* path) {
  std::string why;
  std::FILE* f = openRegularFileStream(path, why);
  if (!f) return false;
  std::fclose(f);
  return true;
}

}  // namespace

bool colorsFromMrc(int nVerts, const std::vector<float>& verts, std::vector<float>& colors) {
  if (!fileOpens("colors.mrc")) {
    std::printf("No colors.mrc file found.\n");
    return false;
  }
  std::unique_ptr<VolumeReader> reader = openMrcReader("colors.mrc");
  if (!reader) return false;
  std::unique_ptr<VoxelVolume> volume = reader->readVolume();
  if (!volume) return false;
  const int nx = volume->nx(), ny = volume->ny(), nz = volume->nz();

  const auto nv = static_cast<std::size_t>(nVerts);
  std::vector<double> values(nv);
  int outside = 0;
  for (std::size_t i = 0; i < nv; ++i) {
    const float* p = &verts[3 * i];
    if (!volume->contains(p[0], p[1], p[2])) {
      values[i] = volume->lowest();
      ++outside;
      continue;
    }
    const int x0 = static_cast<int>(p[0]), y0 = static_cast<int>(p[1]), z0 = static_cast<int>(p[2]);
    const double wx[2] = {x0 + 1 - p[0], p[0] - x0};
    const double wy[2] = {y0 + 1 - p[1], p[1] - y0};
    const double wz[2] = {z0 + 1 - p[2], p[2] - z0};
    double s = 0.0, w = 0.0;
    for (int a = 0; a < 2; ++a) {
      for (int b = 0; b < 2; ++b) {
        for (int c = 0; c < 2; ++c) {
          // A vertex in [n - 1, n) has no far corner inside the grid: the last voxel stands in.
          const int x = std::min(x0 + a, nx - 1), y = std::min(y0 + b, ny - 1),
                    z = std::min(z0 + c, nz - 1);
          const double weight = wx[a] * wy[b] * wz[c];
          w += weight;
          s += weight * volume->value(x, y, z);
        }
      }
    }
    values[i] = s / w;
  }
  if (outside > 0)
    std::printf(
        "%d vertices lie outside the map and take its lowest value; consider re-aligning.\n",
        outside);
  double lo = 0.0, hi = 0.0;
  valueRange(values, {}, lo, hi);
  colors = rampColors(values, {}, lo, hi, kMrcRamp);
  std::printf("Colors computed. Max: %f Min: %f \n", hi, lo);
  return true;
}

bool colorsFromDistances(int nVerts, const std::vector<float>& verts, std::vector<float>& colors) {
  std::string why;
  std::FILE* f = openRegularFileStream("distance.pst", why);
  if (!f) {
    if (errno == ENOENT)
      std::printf("No distance.pst file found.\n");
    else
      std::printf("No distance.pst file found. (%s)\n", why.c_str());
    return false;
  }
  int count = 0;
  if (std::fscanf(f, "%d", &count) != 1 || count < 0) {
    std::fclose(f);
    std::printf("distance.pst does not start with a point count.\n");
    return false;
  }
  std::printf("%d points in distance.pst.\n", count);
  std::vector<float> points;  // x, y, z per point
  std::vector<float> pointValues;
  for (int i = 0; i < count; ++i) {
    float x, y, z, v;
    if (std::fscanf(f, "%f %f %f %f", &x, &y, &z, &v) != 4) {
      std::fclose(f);
      std::printf("distance.pst ends after %d of %d points.\n", i, count);
      return false;
    }
    // "nan", "inf" and numbers beyond the float range read as numbers; as positions or values
    // they would colour the mesh with garbage.
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z) || !std::isfinite(v)) {
      std::fclose(f);
      std::printf("distance.pst: point %d of %d holds a value that is not a number.\n", i + 1,
                  count);
      return false;
    }
    points.insert(points.end(), {x, y, z});
    pointValues.push_back(v);
  }
  std::fclose(f);

  const auto nv = static_cast<std::size_t>(nVerts);
  std::vector<double> values(nv, 0.0);
  std::vector<char> has(nv, 0);
  int unreached = 0;
  const PointGrid grid(points.data(), count);
  for (std::size_t i = 0; i < nv; ++i) {
    float sq;
    const int p = grid.nearest(&verts[3 * i], kDistanceReach, sq);
    if (p < 0) {
      ++unreached;
      continue;
    }
    values[i] = pointValues[static_cast<std::size_t>(p)];
    has[i] = 1;
  }
  double lo = 0.0, hi = 0.0;
  if (!valueRange(values, has, lo, hi)) {
    std::printf("No point of distance.pst lies within reach of the mesh.\n");
    return false;
  }
  if (unreached > 0)
    std::printf(
        "%d vertices have no point of distance.pst within reach; they take the lowest "
        "colour.\n",
        unreached);
  colors = rampColors(values, has, lo, hi, kDistanceRamp);
  std::printf("Colors computed. Max: %f Min: %f \n", hi, lo);
  return true;
}

std::vector<float> refDistances(int nRefVerts, const std::vector<float>& refVerts, int nVerts,
                                const std::vector<float>& verts) {
  std::vector<float> out;
  const PointGrid grid(verts.data(), nVerts);
  out.assign(static_cast<std::size_t>(nRefVerts), 1.0f);
  for (std::size_t i = 0; i < out.size(); ++i) {
    float sq;
    if (grid.nearest(&refVerts[3 * i], kRefDistanceRadius, sq) < 0) continue;
    const float m = std::sqrt(sq);
    if (m < kRefDistanceRadius) out[i] = m / kRefDistanceRadius;
  }
  return out;
}

}  // namespace planecut
