#pragma once

#include <cstdint>
#include <vector>

namespace planecut {

// A volume mesh of tetrahedra and octahedra with crease vertices, edges and faces.
// Octahedron corners 0-5, 1-4 and 2-3 are opposite (not joined by an edge).
struct VolumeMesh {
  int nOriVerts = 0;                  // vertices
  int nCrVerts = 0;                   // crease vertices
  int nCrEdges = 0;                   // crease edges
  int nCrTris = 0;                    // crease faces
  int nTets = 0;                      // tetrahedra
  int nOcts = 0;                      // octahedra
  std::vector<float> orivertl;        // dim floats per vertex (3 for positions)
  std::vector<std::int32_t> crvertl;  // one vertex index per crease vertex
  std::vector<std::int32_t> credgel;  // two vertex indices per crease edge
  std::vector<std::int32_t> crtril;   // three vertex indices per crease face
  std::vector<std::int32_t> tetl;     // four vertex indices per tetrahedron
  std::vector<std::int32_t> octl;     // six vertex indices per octahedron
};

}  // namespace planecut
