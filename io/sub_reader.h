#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/volume_mesh.h"
#include "io/mesh_reader.h"

namespace planecut {

// Reads ".sub" volume meshes: the counted sections of crease vertices, crease edges, crease
// faces, tetrahedra and octahedra, each a count line followed by one line per element, and last
// the counted vertex positions. Every index must lie in 0 .. V - 1. getGeometry delivers nothing;
// readVolumeMesh hands the control mesh over.
//
// Messages: "Crease vertices: %d", "Crease edges: %d", "Crease faces: %d", "Tetrahedra: %d",
// "Octahedra: %d"; "Unable to open file %s" when the file does not open; "Error reading %s,
// line %d: ..." for a malformed file, after which failed() is true and all counts are 0.
class SubReader : public MeshReader {
 public:
  explicit SubReader(const std::string& path);
  // Parses text already in memory; `name` is used in messages.
  SubReader(const std::string& name, const std::string& text);

  void getGeometry(std::vector<float>&, std::vector<VertexCell>&, std::vector<std::uint8_t>&,
                   std::vector<std::int32_t>&, std::vector<std::uint8_t>&,
                   std::vector<std::int32_t>&, std::vector<std::uint8_t>&) override {}
  // The cube centred on the bounding box of all vertices; returns its edge, the box's largest
  // side.
  float getBoundingCube(float corner[3]) override;
  double boundingCube(double corner[3]) override;
  // The crease faces are this reader's triangles.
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
  // Hands the counts and arrays over into `out`; the reader keeps nothing.
  void readVolumeMesh(VolumeMesh& out);

 private:
  void parse(std::string_view text);
  // Prints "Error reading <name>, line <line>: <what>", empties the reader; returns false.
  bool fail(int line, const std::string& what);

  std::string name_;
  bool failed_ = false;
  VolumeMesh mesh_;
  float boxLow_[3] = {0, 0, 0};
  float boxHigh_[3] = {0, 0, 0};
};

}  // namespace planecut
