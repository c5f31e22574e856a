#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "io/mesh_reader.h"
#include "subdiv/volume_mesh.h"

namespace planecut {

// Reads ".sub" volume meshes: vertices, crease vertices, crease edges, crease faces,
// tetrahedra and octahedra. getGeometry delivers nothing; readVolumeMesh fills the arrays.
class SubReader : public MeshReader {
 public:
  explicit SubReader(const std::string& path);

  void getGeometry(std::vector<float>&, std::vector<VertexCell>&, std::vector<std::uint8_t>&,
                   std::vector<std::int32_t>&, std::vector<std::uint8_t>&,
                   std::vector<std::int32_t>&, std::vector<std::uint8_t>&) override {}
  // The cube centred on the bounding box of all vertices.
  float getBoundingCube(float corner[3]) override;
  int triangleCount() override { return mesh_.nCrTris; }
  int quadCount() override { return 0; }
  int vertexCount() override { return mesh_.nOriVerts; }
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

  int creaseVertexCount() const { return mesh_.nCrVerts; }
  int creaseEdgeCount() const { return mesh_.nCrEdges; }
  int tetrahedronCount() const { return mesh_.nTets; }
  int octahedronCount() const { return mesh_.nOcts; }
  // Hands the arrays over into `out` (counts and arrays).
  void readVolumeMesh(VolumeMesh& out);

 private:
  bool failed_ = true;
  VolumeMesh mesh_;
  float boxLow_[3] = {0, 0, 0};
  float boxHigh_[3] = {0, 0, 0};
};

}  // namespace planecut
