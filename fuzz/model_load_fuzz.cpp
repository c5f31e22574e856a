// The whole start-up path on hostile files: the Model chooses the reader by the file name, reads,
// refines a volume mesh, computes normals, normalises and extracts the first contour; then the
// plane moves and the contour is extracted again. The first input byte chooses the kind of file
// (see modelInputName), the rest is the file. The files are written into a private folder in
// memory, so the companion "<mesh>.ply" the Model looks for is never found; "ref.ply" is looked
// for in the working directory, which the fuzzer leaves alone (its corpus paths may be relative).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_files.h"
#include "model/model.h"

namespace {

void checkMesh(const planecut::Model& m) {
  FUZZ_CHECK(m.nVerts >= 0 && m.verts.size() == 3 * static_cast<std::size_t>(m.nVerts));
  FUZZ_CHECK(m.tris.size() == 3 * static_cast<std::size_t>(m.nTris));
  FUZZ_CHECK(m.quadinds.size() == 4 * static_cast<std::size_t>(m.nQuads));
  FUZZ_CHECK(allBelow(m.tris, m.nVerts) && allBelow(m.quadinds, m.nVerts));
  FUZZ_CHECK(m.curVerts.size() % 3 == 0 && m.curEdges.size() % 2 == 0);
  FUZZ_CHECK(allBelow(m.curEdges, static_cast<long long>(m.curVerts.size() / 3)));
  FUZZ_CHECK(allFinite(m.curVerts));
  // The range printed at start covers the finite vertices: a mesh that cannot be placed in the
  // display cube with finite numbers is refused.
  FUZZ_CHECK(std::isfinite(m.rangeMin.x) && std::isfinite(m.rangeMax.z));
  // Normalisation maps every vertex of a surface into the display cube (a refined volume may
  // bulge out of its control hull); every vertex a face uses must be finite. (A PLY file may keep
  // vertices that are not finite, unused.)
  for (const auto* faces : {&m.tris, &m.quadinds})
    for (std::int32_t i : *faces)
      for (int k = 0; k < 3; ++k) {
        const float x = m.verts[3 * static_cast<std::size_t>(i) + static_cast<std::size_t>(k)];
        FUZZ_CHECK(std::isfinite(x));
        if (!m.isVolume) FUZZ_CHECK(std::fabs(x) <= 1.5f + 1e-3f);
      }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string name =
      fuzzfiles::writeFile(fuzzfiles::modelInputName(data[0]), data + 1, size - 1);
  {
    planecut::Model m(name, planecut::Vec3(0, 0, 0), planecut::Vec3(1, 1, 1));
    if (m.loaded) {
      checkMesh(m);
      m.shiftPlane(0.1f);
      m.tiltPlane(0.4f);
      m.turnPlane(-0.3f);
      checkMesh(m);
    }
  }
  std::remove(name.c_str());
  return 0;
}
