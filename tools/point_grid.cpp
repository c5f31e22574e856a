#include "tools/point_grid.h"

#include <algorithm>
#include <cmath>

namespace planecut {

namespace {

// About this many points per cell keeps both the cell count and the scans per query small.
constexpr double kPointsPerCell = 8.0;
// The ring bound is exact in real numbers; this margin absorbs the roundings of the cell
// coordinates so that no point that could win is left unvisited.
constexpr double kBoundMargin = 1e-4;

}  // namespace

PointGrid::PointGrid(const float* points, int count) : points_(points), count_(std::max(count, 0)) {
  double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
  for (int i = 0; i < count_; ++i) {
    for (int k = 0; k < 3; ++k) {
      const double v = points_[3 * static_cast<std::size_t>(i) + static_cast<std::size_t>(k)];
      if (i == 0 || v < lo[k]) lo[k] = v;
      if (i == 0 || v > hi[k]) hi[k] = v;
    }
  }
  const double extent = std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
  const double perAxis = std::max(1.0, std::cbrt(count_ / kPointsPerCell));
  // Infinite or NaN coordinates leave no usable cell geometry: one cell, scanned in full. The
  // bounds are tested themselves, since max() passes over the NaN that inf - inf gives.
  scanAll_ = !std::isfinite(extent);
  for (int k = 0; k < 3; ++k) scanAll_ = scanAll_ || !std::isfinite(lo[k]) || !std::isfinite(hi[k]);
  cellSize_ = extent > 0.0 && !scanAll_ ? extent / perAxis : 1.0;
  long long cells = 1;
  for (int k = 0; k < 3; ++k) {
    origin_[k] = scanAll_ ? 0.0 : lo[k];
    dims_[k] = scanAll_ ? 1 : static_cast<long long>((hi[k] - lo[k]) / cellSize_) + 1;
    cells *= dims_[k];
  }
  // Counting sort by cell keeps the index order inside every cell.
  cellStart_.assign(static_cast<std::size_t>(cells) + 1, 0);
  std::vector<long long> cellOfPoint(static_cast<std::size_t>(count_));
  for (int i = 0; i < count_; ++i) {
    long long c[3];
    cellOf(&points_[3 * static_cast<std::size_t>(i)], c);
    // The grid's own points fall inside it by construction; the clamp only guards rounding.
    for (int k = 0; k < 3; ++k) c[k] = std::clamp(c[k], 0LL, dims_[k] - 1);
    const long long cell = c[0] + dims_[0] * (c[1] + dims_[1] * c[2]);
    cellOfPoint[static_cast<std::size_t>(i)] = cell;
    ++cellStart_[static_cast<std::size_t>(cell) + 1];
  }
  for (std::size_t c = 1; c < cellStart_.size(); ++c) cellStart_[c] += cellStart_[c - 1];
  order_.resize(static_cast<std::size_t>(count_));
  std::vector<std::int32_t> fill(cellStart_.begin(), cellStart_.end() - 1);
  for (int i = 0; i < count_; ++i)
    order_[static_cast<std::size_t>(
        fill[static_cast<std::size_t>(cellOfPoint[static_cast<std::size_t>(i)])]++)] = i;
  // The coordinates once more in cell order, so that a query reads each cell's points in one
  // run of memory instead of jumping through the index list.
  sorted_.resize(3 * static_cast<std::size_t>(count_));
  for (std::size_t o = 0; o < order_.size(); ++o)
    for (std::size_t k = 0; k < 3; ++k)
      sorted_[3 * o + k] = points_[3 * static_cast<std::size_t>(order_[o]) + k];
}

void PointGrid::cellOf(const float p[3], long long c[3]) const {
  for (int k = 0; k < 3; ++k) {
    const double t = std::floor((p[k] - origin_[k]) / cellSize_);
    // Far-away or non-finite query coordinates only need to land outside the grid.
    c[k] = std::isfinite(t) ? static_cast<long long>(std::clamp(t, -1e12, 1e12)) : -1000000000000LL;
  }
}

void PointGrid::scanCell(long long cell, const float q[3], float reach, int& best,
                         float& bestSq) const {
  const std::int32_t end = cellStart_[static_cast<std::size_t>(cell) + 1];
  for (std::int32_t o = cellStart_[static_cast<std::size_t>(cell)]; o < end; ++o) {
    const float* p = &sorted_[3 * static_cast<std::size_t>(o)];
    const float dx = q[0] - p[0], dy = q[1] - p[1], dz = q[2] - p[2];
    // Written so that NaN offsets fail the test, as they fail every comparison of a scan.
    if (!(std::fabs(dx) <= reach && std::fabs(dy) <= reach && std::fabs(dz) <= reach)) continue;
    const float s = dx * dx + dy * dy + dz * dz;
    if (best >= 0 && s > bestSq) continue;
    const std::int32_t i = order_[static_cast<std::size_t>(o)];
    if (best < 0 || s < bestSq || i < best) {
      best = i;
      bestSq = s;
    }
  }
}

int PointGrid::nearest(const float q[3], float reach, float& bestSq) const {
  int best = -1;
  bestSq = 0.0f;
  if (count_ == 0) return -1;
  if (scanAll_) {
    scanCell(0, q, reach, best, bestSq);
    return best;
  }
  long long c[3];
  cellOf(q, c);
  for (long long k = 0;; ++k) {
    const long long zlo = std::max(c[2] - k, 0LL), zhi = std::min(c[2] + k, dims_[2] - 1);
    const long long ylo = std::max(c[1] - k, 0LL), yhi = std::min(c[1] + k, dims_[1] - 1);
    const long long xlo = std::max(c[0] - k, 0LL), xhi = std::min(c[0] + k, dims_[0] - 1);
    for (long long z = zlo; z <= zhi; ++z) {
      for (long long y = ylo; y <= yhi; ++y) {
        const bool onShell = std::llabs(z - c[2]) == k || std::llabs(y - c[1]) == k;
        const long long row = dims_[0] * (y + dims_[1] * z);
        if (onShell) {
          for (long long x = xlo; x <= xhi; ++x) scanCell(row + x, q, reach, best, bestSq);
        } else {
          if (c[0] - k >= 0 && c[0] - k < dims_[0])
            scanCell(row + c[0] - k, q, reach, best, bestSq);
          if (k > 0 && c[0] + k >= 0 && c[0] + k < dims_[0])
            scanCell(row + c[0] + k, q, reach, best, bestSq);
        }
      }
    }
    // Every point not yet visited is at least k cells away along some axis.
    const double bound = static_cast<double>(k) * cellSize_ * (1.0 - kBoundMargin);
    if (bound > reach) break;
    if (best >= 0 && static_cast<double>(bestSq) < bound * bound) break;
    if (c[0] - k <= 0 && c[1] - k <= 0 && c[2] - k <= 0 && c[0] + k >= dims_[0] - 1 &&
        c[1] + k >= dims_[1] - 1 && c[2] + k >= dims_[2] - 1)
      break;
  }
  return best;
}

}  // namespace planecut
