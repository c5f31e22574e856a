// Feeds arbitrary bytes to the reader of the saved view ("transform.txt"). The reader keeps every
// field it cannot read; what it reads must leave the view usable: the test writes the view back
// and reads it again, which must give the same view.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "app/view_state.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = fuzzfiles::writeFile("transform.txt", data, size);
  planecut::ViewState v;
  v.readTransform(path.c_str());
  // A round trip through the writer: the text form of what was read reads back the same way.
  const std::string again = (fuzzfiles::privateDir() / "again.txt").string();
  v.writeTransform(again.c_str());
  planecut::ViewState w;
  w.readTransform(again.c_str());
  FUZZ_CHECK(w.transX == v.transX && w.transY == v.transY && w.transZ == v.transZ);
  return 0;
}
