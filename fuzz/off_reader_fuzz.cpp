// Feeds arbitrary bytes to the OFF reader, with the whole box and with a crop box, and checks
// what it delivers: a failed reader delivers nothing, a successful one only faces whose corners
// are delivered vertices, with counts that match the arrays. The same bytes are read once line
// by line on one thread, and once on two threads (forced onto small inputs, with a stride taken
// from the input) with common lines read straight from the text: both must give the same.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "io/off_reader.h"

namespace {

struct Reading {
  bool failed;
  std::vector<float> v;
  std::vector<planecut::VertexCell> c;
  std::vector<std::uint8_t> cp, tp, qp;
  std::vector<std::int32_t> t, q;
};

Reading readOnce(const std::string& text, const planecut::Vec3& low) {
  planecut::OffReader r("fuzz.off", text, low, planecut::Vec3(1, 1, 1));
  Reading g{r.failed(), {}, {}, {}, {}, {}, {}, {}};
  r.getGeometry(g.v, g.c, g.cp, g.t, g.tp, g.q, g.qp);
  return g;
}

bool sameReading(const Reading& a, const Reading& b) {
  if (a.c.size() != b.c.size()) return false;
  for (std::size_t i = 0; i < a.c.size(); ++i)
    if (std::memcmp(&a.c[i], &b.c[i], sizeof a.c[i]) != 0) return false;
  // Compared bit for bit: -0 and 0 must not pass for each other.
  return a.failed == b.failed && a.v.size() == b.v.size() &&
         (a.v.empty() || std::memcmp(a.v.data(), b.v.data(), a.v.size() * sizeof(float)) == 0) &&
         a.cp == b.cp && a.tp == b.tp && a.qp == b.qp && a.t == b.t && a.q == b.q;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  {
    const planecut::Vec3 low(0, size % 2 ? 0.25f : 0.0f, 0);
    planecut::OffReader::directLines = false;
    const Reading one = readOnce(text, low);
    planecut::OffReader::directLines = true;
    const planecut::OffReader::Threading saved = planecut::OffReader::threading;
    planecut::OffReader::threading = {0, size ? 1 + data[size - 1] % 7 : 1};
    const Reading two = readOnce(text, low);
    planecut::OffReader::threading = saved;
    FUZZ_CHECK(sameReading(one, two));
  }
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
    const int nv = r.vertexCount(), nt = r.triangleCount(), nq = r.quadCount();
    r.getGeometry(v, c, cp, t, tp, q, qp);
    const int nr = r.getOpenEdgeRings(rings, sizes);
    const int ne = r.getIntersectionEdges(seg, marks, cross);
    const int nx = r.getExtraVertices(extra);
    if (r.failed()) {
      FUZZ_CHECK(nv == 0 && nt == 0 && nq == 0 && nr == 0 && ne == 0 && nx == 0);
      FUZZ_CHECK(v.empty() && t.empty() && q.empty() && rings.empty() && seg.empty() &&
                 extra.empty());
      continue;
    }
    FUZZ_CHECK(nv >= 0 && v.size() == 3 * static_cast<std::size_t>(nv));
    FUZZ_CHECK(t.size() == 3 * static_cast<std::size_t>(nt) &&
               tp.size() == static_cast<std::size_t>(nt));
    FUZZ_CHECK(q.size() == 4 * static_cast<std::size_t>(nq) &&
               qp.size() == static_cast<std::size_t>(nq));
    FUZZ_CHECK(allBelow(t, nv) && allBelow(q, nv));
    FUZZ_CHECK(allFinite(v) && allFinite(seg) && allFinite(cross) && allFinite(extra));
    for (const planecut::VertexCell& cell : c)
      FUZZ_CHECK(allFinite(std::vector<float>{cell.x, cell.y, cell.z, cell.size}));
    for (const auto& ring : rings) FUZZ_CHECK(allFinite(ring));
    if (r.hasExtensions()) {
      FUZZ_CHECK(c.size() == static_cast<std::size_t>(nv) && cp.size() == c.size());
    } else {
      FUZZ_CHECK(c.empty() && cp.empty() && nr == 0 && ne == 0 && nx == 0);
    }
    FUZZ_CHECK(rings.size() == static_cast<std::size_t>(nr) && sizes.size() == rings.size());
    for (std::size_t i = 0; i < rings.size(); ++i)
      FUZZ_CHECK(sizes[i] >= 0 && rings[i].size() == 3 * static_cast<std::size_t>(sizes[i]));
    FUZZ_CHECK(seg.size() == 6 * static_cast<std::size_t>(ne) &&
               marks.size() == 4 * static_cast<std::size_t>(ne) &&
               cross.size() == 6 * static_cast<std::size_t>(ne));
    FUZZ_CHECK(extra.size() == 3 * static_cast<std::size_t>(nx));
  }
  return 0;
}
