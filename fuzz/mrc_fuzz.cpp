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
#include "tools/mrc_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = fuzzfiles::writeFile("colors.mrc", data, size);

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
