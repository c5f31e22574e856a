// Feeds arbitrary bytes to the reader of the CT cell files as "scan_4.hu", read into both value
// sets of a refined tetrahedron, then shown as the difference of the two sets.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_files.h"
#include "fuzz/store_fixture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzfiles::writeFile("scan_4.hu", data, size);
  const std::string base = (fuzzfiles::privateDir() / "scan").string();
  auto m = fuzzfiles::smallModel();
  m->loadHuCells(base.c_str());
  m->loadDensCells(base.c_str());
  m->setCellValueMode(2);
  FUZZ_CHECK(m->huTetSums.size() == m->huTetWeights.size());
  FUZZ_CHECK(m->densOctSums.size() == m->densOctWeights.size());
  return 0;
}
