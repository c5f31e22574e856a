#pragma once

#include <vector>

namespace planecut {

// A regular grid of nx x ny x nz double values with a voxel spacing, as read from a CT image
// or a density map. Voxel (x, y, z) lives at data[z + nz * (y + ny * x)]: z varies fastest.
//
// Reads outside the grid never touch memory outside it: they return lowest(), the smallest
// value held, so callers that count outside points (contains()) get a defined value.
class VoxelVolume {
 public:
  // Spacing (1, 1, 1), every value 0. Negative sizes count as 0.
  VoxelVolume(int nx, int ny, int nz);

  void set(int x, int y, int z, double value);
  double value(int x, int y, int z) const;
  double valueAt(long long index) const;
  // Trilinear interpolation between the voxels at floor and ceil of each coordinate; at integer
  // coordinates the voxel value. Defined on [0, n) per axis, where a ceil of n takes the last
  // voxel (n - 1); anything else is outside and gives lowest().
  double sample(double x, double y, double z) const;
  // Whether the point lies in [0, nx) x [0, ny) x [0, nz), the domain of sample().
  bool contains(double x, double y, double z) const;
  // Smallest value in the grid (0 for an empty grid).
  double lowest() const;

  int nx() const { return nx_; }
  int ny() const { return ny_; }
  int nz() const { return nz_; }
  float sx() const { return sx_; }
  float sy() const { return sy_; }
  float sz() const { return sz_; }
  void setSpacing(float sx, float sy, float sz);

  const std::vector<double>& data() const { return data_; }

 private:
  bool inGrid(int x, int y, int z) const {
    return x >= 0 && y >= 0 && z >= 0 && x < nx_ && y < ny_ && z < nz_;
  }
  long long index(int x, int y, int z) const {
    return z + static_cast<long long>(nz_) * (y + static_cast<long long>(ny_) * x);
  }

  int nx_;
  int ny_;
  int nz_;
  std::vector<double> data_;
  float sx_ = 1.0f;
  float sy_ = 1.0f;
  float sz_ = 1.0f;
  // The minimum is recomputed on the first outside read after a set().
  mutable double lowest_ = 0.0;
  mutable bool lowestStale_ = false;
};

}  // namespace planecut
