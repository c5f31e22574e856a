// Feeds arbitrary bytes to the Analyze reader: the first 348 bytes are the header "scan.hdr", the
// rest the image "scan.img" beside it. Reads the volume, dumps the header, and samples the scan
// at the level-4 cells of a refined tetrahedron as the CT tool does.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_files.h"
#include "fuzz/store_fixture.h"
#include "tools/analyze_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t kHeader = 348;
  const std::size_t head = size < kHeader ? size : kHeader;
  const std::string hdr = fuzzfiles::writeFile("scan.hdr", data, head);
  fuzzfiles::writeFile("scan.img", data + head, size - head);

  planecut::AnalyzeReader r(hdr);
  FUZZ_CHECK(r.failed() == (size < kHeader));
  std::unique_ptr<planecut::VoxelVolume> v = r.readVolume();
  if (v) {
    FUZZ_CHECK(v->nx() > 0 && v->ny() > 0 && v->nz() > 0);
    FUZZ_CHECK(v->data().size() == static_cast<std::size_t>(v->nx()) *
                                       static_cast<std::size_t>(v->ny()) *
                                       static_cast<std::size_t>(v->nz()));
  }
  planecut::dumpAnalyzeHeader(hdr);
  if (v) {
    auto m = fuzzfiles::smallModel();
    m->sampleCtCells(hdr.c_str());
  }
  return 0;
}
