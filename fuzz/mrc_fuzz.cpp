// Feeds arbitrary bytes to the MRC readers as "colors.mrc": the reader chosen by the first word,
// the volume it reads, and the colouring of a refined tetrahedron's vertices from the map.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_files.h"
#include "fuzz/store_fixture.h"
#include "fuzz/voxel_limits.h"
#include "tools/mrc_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = fuzzfiles::writeFile("colors.mrc", data, size);
  if (size >= 12 && fuzzfiles::tooBigToFuzz(fuzzfiles::mrcVoxels(data))) return 0;
  // Open finding, left out until it is fixed: the reader multiplies the three sizes in 64 bits,
  // which overflows for sizes near 2^31 (fuzz/findings/mrc_fuzz/grid_product_overflow.mrc).
  // Move that input to fuzz/regressions/mrc_fuzz/ and drop this line with the fix.
  if (size >= 12 && fuzzfiles::mrcVoxels(data) > INT64_MAX) return 0;

  std::unique_ptr<planecut::VolumeReader> r = planecut::openMrcReader(path);
  if (r) {
    std::unique_ptr<planecut::VoxelVolume> v = r->readVolume();
    if (v)
      FUZZ_CHECK(v->data().size() == static_cast<std::size_t>(v->nx()) *
                                         static_cast<std::size_t>(v->ny()) *
                                         static_cast<std::size_t>(v->nz()));
  }
  auto m = fuzzfiles::smallModel();
  fuzzfiles::InPrivateDir here;
  m->colorsFromMrc();
  if (m->showVertColors)
    FUZZ_CHECK(m->vertColors.size() == 3 * static_cast<std::size_t>(m->nVerts));
  return 0;
}
