// Feeds arbitrary bytes to the plane-list load as the key `r` runs it: "plane.txt" in the working
// directory, one stored contour per plane, the echo file written beside it; then every stored
// contour is written out as the key `y` does when there are only a few. The Model is made afresh
// for every input (a refined tetrahedron), so inputs do not depend on each other.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_files.h"
#include "fuzz/store_fixture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzfiles::writeFile("plane.txt", data, size);
  auto m = fuzzfiles::smallModel();
  fuzzfiles::InPrivateDir here;
  m->loadPlanes();
  const std::size_t n = m->contourVerts.size();
  FUZZ_CHECK(m->contourEdges.size() == n && m->contourFrames.size() == 9 * n);
  FUZZ_CHECK(m->selectedContour == (n > 0 ? 0 : -1));
  for (std::size_t k = 0; k < n; ++k) {
    const auto& v = m->contourVerts[k];
    FUZZ_CHECK(v.size() % 3 == 0 && m->contourEdges[k].size() % 2 == 0);
    FUZZ_CHECK(allBelow(m->contourEdges[k], static_cast<long long>(v.size() / 3)));
    FUZZ_CHECK(allFinite(v));
  }
  FUZZ_CHECK(allFinite(m->contourFrames));
  if (n > 0 && n <= 4) {
    m->writeAllContours();
    for (std::size_t k = 1; k <= n; ++k) std::remove(std::to_string(k).c_str());
  }
  m->selectNextContour();
  m->removeSelectedContour();
  return 0;
}
