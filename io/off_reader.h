#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/vec3.h"
#include "io/mesh_reader.h"

namespace planecut {

class TextScanner;
class OffParser;

// Reads ".off"-family text meshes: plain triangle/quad files, and the extended variant with a
// cell and a flag per vertex, two marks per quad, and three trailing sections (rings of open
// edges, intersection edges, extra vertices). Only faces whose vertices all lie inside the crop
// box are delivered. A face line of five or more corners is cut in place into its triangles by
// PolygonTriangulator (a convex polygon into the fan (v0, vi, vi+1)), each with the triangle flag.
// The counts stand on the line after the keyword line, on the keyword line itself, or, in a file
// without the keyword line, on the first line (three integers). Lines may end in LF, CRLF or CR
// alone; a UTF-8 byte-order mark is read past, a UTF-16 or UTF-32 one refused.
//
// Messages: "Vertices: %d Faces: %d", "Triangles: %d Quads: %d", the section counts; "Can't open
// file %s: REASON" when the file does not open or is not a regular file; "Error reading %s, line
// %d: ..." for a malformed file. On standard error, FannedPolygons' warning when polygons had to
// stay fans.
class OffReader : public MeshReader {
 public:
  OffReader(const std::string& path, const Vec3& cropLow, const Vec3& cropHigh);
  // Parses text already in memory; `name` is used in messages.
  OffReader(const std::string& name, std::string text, const Vec3& cropLow, const Vec3& cropHigh);

  void getGeometry(std::vector<float>& verts, std::vector<VertexCell>& cubes,
                   std::vector<std::uint8_t>& cubeprops, std::vector<std::int32_t>& tris,
                   std::vector<std::uint8_t>& triprops, std::vector<std::int32_t>& quads,
                   std::vector<std::uint8_t>& quadprops) override;
  // Low corner of the bounding box of all vertices; returns its largest extent.
  float getBoundingCube(float corner[3]) override;
  // The same cube in double: its extent is computed again there when the float one overflowed.
  double boundingCube(double corner[3]) override;
  int triangleCount() override { return nTris_; }
  int quadCount() override { return nQuads_; }
  int vertexCount() override { return nVerts_; }
  int hasExtensions() override { return extension_; }
  int getOpenEdgeRings(std::vector<std::vector<float>>& rings,
                       std::vector<std::int32_t>& ringSizes) override;
  int getIntersectionEdges(std::vector<float>& segments, std::vector<std::int32_t>& marks,
                           std::vector<float>& crossings) override;
  int getExtraVertices(std::vector<float>& points) override;
  bool failed() const override { return failed_; }

  // Files of at least `minLines` vertex and face lines are read on two threads, each of which
  // may start at every `stride`-th data line. Tests and fuzzing lower both, so that small files
  // take that path too and can be compared with the one-thread reading.
  struct Threading {
    std::int64_t minLines = 200000;
    std::int64_t stride = 4096;
  };
  static Threading threading;
  // Common vertex and triangle lines are read straight from the text instead of line by line;
  // tests and fuzzing turn this off to compare the two readings.
  static bool directLines;

 private:
  friend class OffParser;
  void parse(std::string_view text, const Vec3& cropLow, const Vec3& cropHigh);
  bool fail(int line, const char* what);
  void reset();

  std::string name_;
  bool failed_ = false;
  int nVerts_ = 0;
  int nTris_ = 0;   // inside the crop box
  int nQuads_ = 0;  // inside the crop box
  int nFaceLines_ = 0;
  int extension_ = 0;  // non-zero: extended variant
  float boxLow_[3] = {0, 0, 0};
  float boxHigh_[3] = {0, 0, 0};
  float extent_ = 0.0f;

  std::vector<float> verts_;
  std::vector<VertexCell> cubes_;
  std::vector<std::uint8_t> cubeprops_;
  // Faces inside the crop box, in file order, with their flag bytes.
  std::vector<std::int32_t> tris_;
  std::vector<std::uint8_t> triprops_;
  std::vector<std::int32_t> quads_;
  std::vector<std::uint8_t> quadprops_;

  std::vector<std::vector<float>> rings_;
  std::vector<std::int32_t> ringSizes_;
  int nIsect_ = 0;
  std::vector<float> isectSegments_;
  std::vector<std::int32_t> isectMarks_;
  std::vector<float> isectCrossings_;
  int nExtra_ = 0;
  std::vector<float> extra_;
};

}  // namespace planecut
