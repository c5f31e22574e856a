#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/vec3.h"
#include "io/polygon_triangulation.h"
#include "io/surface_reader.h"

namespace planecut {

// Reads Wavefront ".obj" meshes: "v" lines give the vertices in file order (a fourth weight and
// colour values after x y z are ignored); "f" lines take references of the forms v, v/vt, v//vn
// and v/vt/vn, counted from 1, or from the end of the vertices read so far when negative; every
// polygon is cut in place into its triangles by PolygonTriangulator (convex ones into the fan
// (v0, vi, vi+1)). Every other statement (texture coordinates,
// normals, groups, materials, smoothing, lines), comments and backslash line continuations are
// read past. A malformed number, a reference outside the vertices or a face of fewer than
// three vertices is an error that names the line; the first one in the file is reported.
// Lines may end in LF, CRLF or CR alone; a UTF-8 byte-order mark is read past, a UTF-16 or
// UTF-32 one refused.
//
// Messages: "OBJ: %d vertices, %d faces, %d triangles", then those of SurfaceReader; on standard
// error, FannedPolygons' warning when polygons had to stay fans.
class ObjReader : public SurfaceReader {
 public:
  ObjReader(const std::string& path, const Vec3& cropLow, const Vec3& cropHigh);
  // Parses text already in memory; `name` is used in messages.
  ObjReader(const std::string& name, std::string_view text, const Vec3& cropLow,
            const Vec3& cropHigh);

 private:
  void parse(std::string_view text, const Vec3& cropLow, const Vec3& cropHigh);
  // One logical line [b, e) without its line end.
  bool parseLine(const char* b, const char* e, int line);

  // Keeps the first defect of a line instead of printing it: a face on an earlier line may
  // refer to a vertex that the file never reaches, and the first defect in file order is the
  // one reported (by report()). Returns false.
  bool fail(const std::string& where, const std::string& what);
  // Prints the first defect in file order, with the defect kept by fail() standing on the line
  // that starts at `lineStart`; the "v" lines from there to `end` are counted, not read.
  void report(const char* lineStart, const char* end);

  int nFaces_ = 0;
  // References to vertices not read yet (a face may come before its vertices), checked once the
  // vertices are known: each entry refers past every earlier one, so the first entry past the
  // last vertex is the first such reference in the file.
  struct Forward {
    int line;
    std::int64_t index;  // from 1
  };
  std::vector<Forward> forward_;
  int line_ = 0;  // the line being read
  std::string defectWhere_, defectWhat_;
  std::vector<std::int32_t> face_;  // the references of the face being read
  // Polygons that name vertices read after them: where their fans stand in tris_, and their
  // corner counts.
  struct WaitingPolygon {
    std::size_t at;
    std::size_t corners;
  };
  std::vector<WaitingPolygon> waiting_;
  PolygonTriangulator triangulator_;
  FannedPolygons fanned_;
};

}  // namespace planecut
