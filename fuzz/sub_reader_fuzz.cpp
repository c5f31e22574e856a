// Feeds arbitrary bytes to the SUB reader and checks the volume mesh it hands over: a failed
// reader hands over an empty mesh, a successful one counts that match the arrays and indices
// inside the vertex list (the subdivision relies on both without checking).
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_check.h"
#include "io/sub_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  planecut::SubReader r("fuzz.sub", text);
  float corner[3];
  r.getBoundingCube(corner);
  const int counts[6] = {r.vertexCount(),   r.creaseVertexCount(), r.creaseEdgeCount(),
                         r.triangleCount(), r.tetrahedronCount(),  r.octahedronCount()};
  planecut::VolumeMesh m;
  r.readVolumeMesh(m);
  if (r.failed()) {
    for (int n : counts) FUZZ_CHECK(n == 0);
    FUZZ_CHECK(m.orivertl.empty() && m.crvertl.empty() && m.credgel.empty() && m.crtril.empty() &&
               m.tetl.empty() && m.octl.empty());
    return 0;
  }
  FUZZ_CHECK(m.nOriVerts == counts[0] && m.nCrVerts == counts[1] && m.nCrEdges == counts[2] &&
             m.nCrTris == counts[3] && m.nTets == counts[4] && m.nOcts == counts[5]);
  FUZZ_CHECK(m.orivertl.size() == 3 * static_cast<std::size_t>(m.nOriVerts));
  FUZZ_CHECK(allFinite(m.orivertl));
  FUZZ_CHECK(m.crvertl.size() == static_cast<std::size_t>(m.nCrVerts));
  FUZZ_CHECK(m.credgel.size() == 2 * static_cast<std::size_t>(m.nCrEdges));
  FUZZ_CHECK(m.crtril.size() == 3 * static_cast<std::size_t>(m.nCrTris));
  FUZZ_CHECK(m.tetl.size() == 4 * static_cast<std::size_t>(m.nTets));
  FUZZ_CHECK(m.octl.size() == 6 * static_cast<std::size_t>(m.nOcts));
  for (const auto* a : {&m.crvertl, &m.credgel, &m.crtril, &m.tetl, &m.octl})
    FUZZ_CHECK(allBelow(*a, m.nOriVerts));
  return 0;
}
