#include "io/ply_reader.h"

#include <cstdio>

namespace planecut {

// Placeholder until the PLY parser lands: reports the file as unreadable.
PlyReader::PlyReader(const std::string& path, const Vec3&, const Vec3&) {
  std::printf("Unable to open file %s\n", path.c_str());
}

void PlyReader::getGeometry(std::vector<float>& verts, std::vector<VertexCell>& cubes,
                            std::vector<std::uint8_t>& cubeprops, std::vector<std::int32_t>& tris,
                            std::vector<std::uint8_t>& triprops, std::vector<std::int32_t>& quads,
                            std::vector<std::uint8_t>& quadprops) {
  verts = std::move(verts_);
  tris = std::move(tris_);
  cubes.clear();
  cubeprops.clear();
  triprops.clear();
  quads.clear();
  quadprops.clear();
}

float PlyReader::getBoundingCube(float corner[3]) {
  corner[0] = corner[1] = corner[2] = 0.0f;
  return 0.0f;
}

}  // namespace planecut
