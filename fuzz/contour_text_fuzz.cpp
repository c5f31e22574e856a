// Feeds arbitrary bytes to the reader of the plain contour text "1.txt". A file it refuses must
// leave the current contour as it was; one it takes must give edges between its points.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_files.h"
#include "fuzz/store_fixture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzfiles::writeFile("1.txt", data, size);
  static auto m = fuzzfiles::smallModel();
  m->reslice();
  const std::vector<float> verts = m->curVerts;
  const std::vector<std::int32_t> edges = m->curEdges;
  fuzzfiles::InPrivateDir here;
  m->readContourText();
  if (!m->storeOpOk) {
    FUZZ_CHECK(m->curVerts == verts && m->curEdges == edges);
  } else {
    FUZZ_CHECK(m->curVerts.size() % 3 == 0 && m->curEdges.size() % 2 == 0);
    FUZZ_CHECK(allBelow(m->curEdges, static_cast<long long>(m->curVerts.size() / 3)));
    FUZZ_CHECK(allFinite(m->curVerts));
  }
  return 0;
}
