#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/vec3.h"
#include "io/mesh_reader.h"

namespace planecut {

// Reads ".ply" polygon meshes: "ascii", "binary_little_endian" and "binary_big_endian", with any
// property layout. x, y, z are read with their declared types and every other property is skipped
// by its declared type; elements other than "vertex" and "face" are skipped wherever they stand.
// Delivers all vertices and the triangles inside the crop box: every face record is cut into
// triangles by PolygonTriangulator (a convex face into its fan (i0, i1, i2), (i0, i2, i3), ...)
// and a triangle is kept when its three vertices lie inside the box. The crop box is given as
// fractions of the bounding box of all vertices.
//
// Messages: "Scanning file for bounding box...", "Header info: ...", "Low corner: ...",
// "Maxdif: ...", "Start reading triangles.", "Triangles in the box: %d"; "Unable to open file %s"
// when the file does not open; "Error reading %s, <where>: <what>" for a malformed file, after
// which failed() is true and the reader delivers nothing. On standard error, FannedPolygons'
// warning when polygons had to stay fans.
class PlyReader : public MeshReader {
 public:
  PlyReader(const std::string& path, const Vec3& cropLow, const Vec3& cropHigh);
  // Parses bytes already in memory (the whole file); `name` is used in messages.
  PlyReader(const std::string& name, std::string_view bytes, const Vec3& cropLow,
            const Vec3& cropHigh);

  // Hands over the vertices and the triangles inside the crop box; the other outputs are left
  // empty.
  void getGeometry(std::vector<float>& verts, std::vector<VertexCell>& cubes,
                   std::vector<std::uint8_t>& cubeprops, std::vector<std::int32_t>& tris,
                   std::vector<std::uint8_t>& triprops, std::vector<std::int32_t>& quads,
                   std::vector<std::uint8_t>& quadprops) override;
  // The cube centred on the crop box; returns its edge, the crop box's largest side.
  float getBoundingCube(float corner[3]) override;
  double boundingCube(double corner[3]) override;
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

  // True when the file was opened (a file that opened may still have failed to parse).
  bool isOpen() const { return open_; }

 private:
  void parse(const char* data, std::size_t size, const Vec3& cropLow, const Vec3& cropHigh);
  // Prints "Error reading <name>, <where>: <what>", empties the reader; returns false.
  bool fail(const std::string& where, const std::string& what);

  std::string name_;
  bool open_ = false;
  bool failed_ = false;
  int nVerts_ = 0;
  int nTris_ = 0;  // triangles inside the crop box
  float boxLow_[3] = {0, 0, 0};
  float boxHigh_[3] = {0, 0, 0};
  // Crop box in double precision, so fractions 0 and 1 give exactly the bounding box.
  double cropLo_[3] = {0, 0, 0};
  double cropHi_[3] = {0, 0, 0};
  std::vector<float> verts_;
  std::vector<std::int32_t> tris_;
};

}  // namespace planecut
