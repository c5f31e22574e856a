#pragma once

#include <cstdint>
#include <vector>

namespace planecut {

// A uniform grid over a fixed set of points (3 floats each) for nearest-point queries that
// give exactly what a linear scan in index order gives: the smallest squared distance,
// computed in floats as dx*dx + dy*dy + dz*dz, and the lowest index among equal distances.
// The points must outlive the grid.
class PointGrid {
 public:
  PointGrid(const float* points, int count);

  // Index of the nearest point whose offsets from q are all at most `reach` in magnitude, or
  // -1 when there is none; its squared distance goes to bestSq.
  int nearest(const float q[3], float reach, float& bestSq) const;

 private:
  void cellOf(const float p[3], long long c[3]) const;
  void scanCell(long long cell, const float q[3], float reach, int& best, float& bestSq) const;

  const float* points_;
  int count_;
  double origin_[3] = {0, 0, 0};
  double cellSize_ = 1.0;
  bool scanAll_ = false;
  long long dims_[3] = {1, 1, 1};
  std::vector<std::int32_t>
      cellStart_;                    // points of cell c: order_[cellStart_[c] .. cellStart_[c+1])
  std::vector<std::int32_t> order_;  // point indices sorted by cell, ascending within a cell
  std::vector<float> sorted_;        // the coordinates in the order of order_
};

}  // namespace planecut
