#pragma once

// The normalisation cube of a mesh (low corner C, edge E) and the arithmetic that takes points
// between mesh and display coordinates, display = (mesh - C) * 3 / E - 1.5, for the files and
// measurements that go back to mesh units.
//
// The tools have always done this arithmetic in single precision from the float cube, and the
// files they write for ordinary meshes must stay byte for byte what they were. A float cube stops
// working at the ends of the float range: an extent below about 1e-38 (subnormal) makes 3 / E
// overflow, and a mesh reaching +-3.4e38 has an extent that overflows. Such cubes are used in
// double precision, as the mesh itself is normalised.

#include <cmath>

#include "io/numbers.h"

namespace planecut {

struct DisplayCube {
  double corner[3] = {0, 0, 0};
  double extent = 1.0;

  DisplayCube() = default;
  DisplayCube(const double c[3], double e) : corner{c[0], c[1], c[2]}, extent(e) {}
  DisplayCube(const float c[3], float e) : corner{c[0], c[1], c[2]}, extent(e) {}

  // The float cube serves: its extent and the scale 3 / E are both normal floats.
  bool floatWorks() const {
    const float e = numbers::narrow(extent);
    return std::isnormal(e) && std::isnormal(3.0f / e);
  }
  // The cube's values as the tools read them: the float ones where they serve, else these.
  double edge() const { return floatWorks() ? double(numbers::narrow(extent)) : extent; }
  double low(int k) const { return floatWorks() ? double(numbers::narrow(corner[k])) : corner[k]; }
  // Display units per mesh unit, 3 / E: computed in float where the float cube serves (the
  // scale the measurements and type-1 plane lists have always used), else in double.
  double floatScale() const {
    return floatWorks() ? double(3.0f / numbers::narrow(extent)) : 3.0 / extent;
  }
};

}  // namespace planecut
