#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace planecut {

// The cube of one vertex of an extended OFF file: low corner x, y, z and edge length.
struct VertexCell {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float size = 0.0f;
};

// Face flag bits of an OFF mesh (triprops, quadprops).
constexpr std::uint8_t kFlagOnNew = 1;     // quad mark onNew (always set for triangles)
constexpr std::uint8_t kFlagOnOrig = 2;    // quad mark onOrig (always set for triangles)
constexpr std::uint8_t kFlagNegative = 4;  // the face was written with a negative vertex count

// One mesh file read in two passes: the constructor reads the vertices and counts the faces it
// will deliver, getGeometry hands the arrays over. Arrays are moved out ("handed over"): after
// getGeometry the reader no longer holds them. An empty vector stands for an absent array.
//
// A reader whose file could not be opened or is malformed has printed one message naming the
// file and reports failed(); its counts are then 0 and it delivers nothing.
class MeshReader {
 public:
  virtual ~MeshReader() = default;

  // Vertices (3 floats each), vertex cells, vertex flags, triangles (3 indices), triangle flags,
  // quads (4 indices), quad flags. Outputs the reader does not produce are left empty.
  virtual void getGeometry(std::vector<float>& verts, std::vector<VertexCell>& cubes,
                           std::vector<std::uint8_t>& cubeprops, std::vector<std::int32_t>& tris,
                           std::vector<std::uint8_t>& triprops, std::vector<std::int32_t>& quads,
                           std::vector<std::uint8_t>& quadprops) = 0;
  // Writes the low corner of the normalisation cube and returns its edge length.
  virtual float getBoundingCube(float corner[3]) = 0;
  // The same cube in double precision: the extent of coordinates near the ends of the float
  // range (+-2e38) does not fit in a float, nor does its inverse for a tiny extent (1e-40).
  virtual double boundingCube(double corner[3]) {
    float c[3];
    const double extent = getBoundingCube(c);
    for (int k = 0; k < 3; ++k) corner[k] = c[k];
    return extent;
  }
  virtual int triangleCount() = 0;
  virtual int quadCount() = 0;
  virtual int vertexCount() = 0;
  // Non-zero when the file carries the extended sections.
  virtual int hasExtensions() = 0;
  // Ring point arrays (3 floats per point) and their sizes; returns the ring count.
  virtual int getOpenEdgeRings(std::vector<std::vector<float>>& rings,
                               std::vector<std::int32_t>& ringSizes) = 0;
  // Segments (6 floats), marks (4 ints), crossings (point then normal, 6 floats) per edge.
  virtual int getIntersectionEdges(std::vector<float>& segments, std::vector<std::int32_t>& marks,
                                   std::vector<float>& crossings) = 0;
  // Extra vertices, 3 floats each; returns their count.
  virtual int getExtraVertices(std::vector<float>& points) = 0;

  // True when the file did not open or could not be read; the message has been printed.
  virtual bool failed() const = 0;
};

}  // namespace planecut
