#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "io/mesh_reader.h"
#include "model/vec3.h"

namespace planecut {

// Reads ".ply" meshes (ASCII, binary little- and big-endian). Delivers the vertices and the
// triangles inside the crop box; polygons are fanned into triangles.
class PlyReader : public MeshReader {
 public:
  PlyReader(const std::string& path, const Vec3& cropLow, const Vec3& cropHigh);

  void getGeometry(std::vector<float>& verts, std::vector<VertexCell>& cubes,
                   std::vector<std::uint8_t>& cubeprops, std::vector<std::int32_t>& tris,
                   std::vector<std::uint8_t>& triprops, std::vector<std::int32_t>& quads,
                   std::vector<std::uint8_t>& quadprops) override;
  // The cube centred on the crop box, edge = the crop box's largest extent.
  float getBoundingCube(float corner[3]) override;
  int triangleCount() override { return nTris_; }
  int quadCount() override { return 0; }
  int vertexCount() override { return nVerts_; }
  int hasExtensions() override { return 0; }
  int getOpenEdgeRings(std::vector<std::vector<float>>&, std::vector<std::int32_t>&) override {
    return 0;
  }
  int getIntersectionEdges(std::vector<float>&, std::vector<std::int32_t>&,
                           std::vector<float>&) override {
    return 0;
  }
  int getExtraVertices(std::vector<float>&) override { return 0; }
  bool failed() const override { return failed_; }

  // True when the file was opened.
  bool isOpen() const { return open_; }

 private:
  bool open_ = false;
  bool failed_ = true;
  int nVerts_ = 0;
  int nTris_ = 0;
  std::vector<float> verts_;
  std::vector<std::int32_t> tris_;
  double cropLow_[3] = {0, 0, 0};
  double cropHigh_[3] = {0, 0, 0};
};

}  // namespace planecut
