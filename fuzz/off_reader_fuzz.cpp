// Feeds arbitrary bytes to the OFF reader, with and without a crop box.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "io/off_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  for (int crop = 0; crop < 2; ++crop) {
    planecut::Vec3 low(0, 0, 0), high(1, 1, 1);
    if (crop) low = planecut::Vec3(0.25f, 0.25f, 0.25f);
    planecut::OffReader r("fuzz.off", text, low, high);
    std::vector<float> v, seg, cross, extra;
    std::vector<planecut::VertexCell> c;
    std::vector<std::uint8_t> cp, tp, qp;
    std::vector<std::int32_t> t, q, marks, sizes;
    std::vector<std::vector<float>> rings;
    float corner[3];
    r.getBoundingCube(corner);
    r.getGeometry(v, c, cp, t, tp, q, qp);
    r.getOpenEdgeRings(rings, sizes);
    r.getIntersectionEdges(seg, marks, cross);
    r.getExtraVertices(extra);
    // Every delivered face must index a delivered vertex.
    for (std::int32_t i : t)
      if (i < 0 || static_cast<std::size_t>(i) * 3 >= v.size()) __builtin_trap();
    for (std::int32_t i : q)
      if (i < 0 || static_cast<std::size_t>(i) * 3 >= v.size()) __builtin_trap();
  }
  return 0;
}
