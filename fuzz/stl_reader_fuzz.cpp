// Feeds arbitrary bytes to the STL reader, with the whole box and with a crop box, and checks
// what it delivers: a failed reader delivers nothing, a successful one only finite vertices and
// triangles whose corners are delivered vertices, with counts that match the arrays.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "io/stl_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A copy of exactly `size` bytes, so a read past the end is caught by AddressSanitizer.
  std::vector<char> bytes(data, data + size);
  std::string_view view(bytes.data(), bytes.size());
  for (int crop = 0; crop < 2; ++crop) {
    planecut::Vec3 low(0, 0, 0), high(1, 1, 1);
    if (crop) high = planecut::Vec3(0.5f, 0.75f, 1.0f);
    planecut::StlReader r("fuzz.stl", view, low, high);
    std::vector<float> v;
    std::vector<planecut::VertexCell> c;
    std::vector<std::uint8_t> cp, tp, qp;
    std::vector<std::int32_t> t, q;
    float corner[3];
    const float edge = r.getBoundingCube(corner);
    const int nv = r.vertexCount(), nt = r.triangleCount();
    r.getGeometry(v, c, cp, t, tp, q, qp);
    FUZZ_CHECK(c.empty() && cp.empty() && tp.empty() && q.empty() && qp.empty());
    FUZZ_CHECK(r.quadCount() == 0 && r.hasExtensions() == 0);
    if (r.failed()) {
      FUZZ_CHECK(nv == 0 && nt == 0 && v.empty() && t.empty() && edge == 0.0f);
      continue;
    }
    FUZZ_CHECK(nv >= 0 && v.size() == 3 * static_cast<std::size_t>(nv));
    FUZZ_CHECK(nt >= 0 && t.size() == 3 * static_cast<std::size_t>(nt));
    FUZZ_CHECK(allBelow(t, nv));
    FUZZ_CHECK(allFinite(v));
    // Welded: no two vertices share a position (with -0 equal to +0), and every vertex is used
    // by some triangle of the file (checked without the crop box, which drops triangles).
    if (!crop) {
      std::vector<bool> used(static_cast<std::size_t>(nv));
      for (std::int32_t i : t) used[static_cast<std::size_t>(i)] = true;
      for (bool u : used) FUZZ_CHECK(u);
      if (nv <= 64)
        for (int a = 0; a < nv; ++a)
          for (int b = a + 1; b < nv; ++b)
            FUZZ_CHECK(!(v[3 * a] == v[3 * b] && v[3 * a + 1] == v[3 * b + 1] &&
                         v[3 * a + 2] == v[3 * b + 2]));
    }
  }
  return 0;
}
