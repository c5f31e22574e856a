// Feeds arbitrary bytes to the distance colouring as "distance.pst": a point count, then x y z
// and a value per point; every vertex of a refined tetrahedron takes the value of its nearest
// point within reach.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_files.h"
#include "fuzz/store_fixture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzfiles::writeFile("distance.pst", data, size);
  auto m = fuzzfiles::smallModel();
  fuzzfiles::InPrivateDir here;
  m->colorsFromDistances();
  if (m->showVertColors) {
    FUZZ_CHECK(m->vertColors.size() == 3 * static_cast<std::size_t>(m->nVerts));
    FUZZ_CHECK(allFinite(m->vertColors));
  }
  return 0;
}
