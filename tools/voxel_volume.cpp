/*
 * Stores a voxel grid in one flat array and answers reads by voxel, by array position or by
 * interpolated point. Writes only mark the cached minimum as stale; reads that fall outside the
 * grid return that minimum, rescanning the array first if needed. Spacing is kept alongside and
 * never enters the lookups, which work in grid coordinates.
 */
#include "tools/voxel_volume.h"

#include <algorithm>
#include <cmath>

namespace planecut {

// The array size uses the clamped members, so they must stay declared before data_.
VoxelVolume::VoxelVolume(int nx, int ny, int nz)
    : nx_(std::max(nx, 0)),
      ny_(std::max(ny, 0)),
      nz_(std::max(nz, 0)),
      data_(static_cast<std::size_t>(nx_) * static_cast<std::size_t>(ny_) *
                static_cast<std::size_t>(nz_),
            0.0) {}

void VoxelVolume::set(int x, int y, int z, double value) {
  if (!inGrid(x, y, z)) return;
  data_[static_cast<std::size_t>(index(x, y, z))] = value;
  // The overwritten voxel may have been the minimum, so comparing with the new value alone would
  // not be enough.
  lowestStale_ = true;
}

double VoxelVolume::value(int x, int y, int z) const {
  if (!inGrid(x, y, z)) return lowest();
  return data_[static_cast<std::size_t>(index(x, y, z))];
}

// Takes storage order, z fastest: in a 2 x 3 x 4 grid, 5 is voxel (0, 1, 1).
double VoxelVolume::valueAt(long long i) const {
  if (i < 0 || i >= static_cast<long long>(data_.size())) return lowest();
  return data_[static_cast<std::size_t>(i)];
}

// A NaN coordinate fails these comparisons and counts as outside, so sample() never converts it to
// an int.
bool VoxelVolume::contains(double x, double y, double z) const {
  return x >= 0.0 && y >= 0.0 && z >= 0.0 && x < nx_ && y < ny_ && z < nz_;
}

double VoxelVolume::sample(double x, double y, double z) const {
  if (!contains(x, y, z)) return lowest();
  const double fx0 = std::floor(x), fy0 = std::floor(y), fz0 = std::floor(z);
  const int x0 = static_cast<int>(fx0), y0 = static_cast<int>(fy0), z0 = static_cast<int>(fz0);
  // Between the last voxel and the grid's end there is no far neighbour: the last voxel stands
  // in for it, so the value there is that voxel's.
  const int x1 = std::min(static_cast<int>(std::ceil(x)), nx_ - 1);
  const int y1 = std::min(static_cast<int>(std::ceil(y)), ny_ - 1);
  const int z1 = std::min(static_cast<int>(std::ceil(z)), nz_ - 1);
  // With nx_ = 4, x = 3.5 gives x0 = x1 = 3 and weights 0.5 and 0.5, hence voxel 3 unchanged.
  const double fx = x - fx0, fy = y - fy0, fz = z - fz0;
  auto v = [this](int a, int b, int c) { return data_[static_cast<std::size_t>(index(a, b, c))]; };
  return (1 - fz) * ((1 - fy) * ((1 - fx) * v(x0, y0, z0) + fx * v(x1, y0, z0)) +
                     fy * ((1 - fx) * v(x0, y1, z0) + fx * v(x1, y1, z0))) +
         fz * ((1 - fy) * ((1 - fx) * v(x0, y0, z1) + fx * v(x1, y0, z1)) +
               fy * ((1 - fx) * v(x0, y1, z1) + fx * v(x1, y1, z1)));
}

double VoxelVolume::lowest() const {
  if (lowestStale_) {
    lowest_ = data_.empty() ? 0.0 : *std::min_element(data_.begin(), data_.end());
    lowestStale_ = false;
  }
  return lowest_;
}

void VoxelVolume::setSpacing(float sx, float sy, float sz) {
  sx_ = sx;
  sy_ = sy;
  sz_ = sz;
}

}  // namespace planecut
