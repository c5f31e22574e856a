#include "io/sub_reader.h"

#include <cstdio>

namespace planecut {

// Placeholder until the SUB parser lands: reports the file as unreadable.
SubReader::SubReader(const std::string& path) {
  std::printf("Unable to open file %s\n", path.c_str());
}

float SubReader::getBoundingCube(float corner[3]) {
  corner[0] = corner[1] = corner[2] = 0.0f;
  return 0.0f;
}

void SubReader::readVolumeMesh(VolumeMesh& out) { out = std::move(mesh_); }

}  // namespace planecut
