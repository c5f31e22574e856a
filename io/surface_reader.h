#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/vec3.h"
#include "io/mesh_reader.h"

namespace planecut {

// What the readers of plain triangle surfaces (STL, OBJ) share: they read the whole file in the
// constructor, deliver every vertex and the triangles inside the crop box, and normalise with
// the cube centred on the crop box, as the PLY reader does.
//
// Messages: the reader's own counts line, "Low corner: ...", "Maxdif: ...", "Triangles in the
// box: %d"; "Unable to open file %s: <reason>" when the file does not open (the system's
// reason); "Error reading %s, <where>: <what>" for a malformed file, after which failed() is
// true and the reader delivers nothing.
class SurfaceReader : public MeshReader {
 public:
  // Hands over the vertices and the triangles inside the crop box; the other outputs are left
  // empty.
  void getGeometry(std::vector<float>& verts, std::vector<VertexCell>& cubes,
                   std::vector<std::uint8_t>& cubeprops, std::vector<std::int32_t>& tris,
                   std::vector<std::uint8_t>& triprops, std::vector<std::int32_t>& quads,
                   std::vector<std::uint8_t>& quadprops) override;
  // The cube centred on the crop box; returns its edge, the crop box's largest side.
  float getBoundingCube(float corner[3]) override;
  // The same cube in double where its edge does not fit in a float (coordinates near +-3.4e38).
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

 protected:
  explicit SurfaceReader(const std::string& name) : name_(name) {}
  // Prints "Unable to open file %s: <reason>" and marks the reader failed.
  void failOpen(const std::string& reason);
  // Prints "Error reading <name>, <where>: <what>", empties the reader; returns false.
  bool fail(const std::string& where, const std::string& what);
  // With verts_ and tris_ read (every coordinate finite, every index in range): prints the box,
  // keeps the triangles inside the crop box and prints their count.
  void finish(const Vec3& cropLow, const Vec3& cropHigh);

  std::string name_;
  std::vector<float> verts_;
  std::vector<std::int32_t> tris_;

 private:
  bool failed_ = false;
  int nVerts_ = 0;
  int nTris_ = 0;  // inside the crop box
  double cropLo_[3] = {0, 0, 0};
  double cropHi_[3] = {0, 0, 0};
};

// Shows a piece of a file in a message: at most 24 characters, bytes that are not printable as
// \xNN.
std::string quoteToken(const char* b, const char* e);

}  // namespace planecut

namespace planecut {

// A number token of a text mesh, [b, e) without blanks, as a float: the forms exporters print
// take a fast path, anything else (long digit runs, "nan", "inf") the general one. Literals
// beyond the float range saturate to infinity, as "%f" does. False when [b, e) is not exactly
// one number.
bool parseFloatToken(const char* b, const char* e, float& v);

}  // namespace planecut
