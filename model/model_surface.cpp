#include <cmath>
#include <cstdio>
#include <utility>

#include "io/numbers.h"
#include "model/model.h"

namespace planecut {

Model::Model(std::vector<float> fileVerts, const std::int32_t* faces, int nFaces, int corners) {
  for (int i = 0; i < 20; ++i) captionTop[i] = captionBottom[i] = " ";
  nVerts = static_cast<int>(fileVerts.size() / 3);
  verts = std::move(fileVerts);
  verts.resize(3 * static_cast<std::size_t>(nVerts));
  if (nVerts == 0) {
    std::printf("The mesh has no vertices.\n");
    return;
  }
  // The cube the PLY, STL and OBJ readers give these vertices: centred on their bounding box,
  // its edge the box's largest side, in float wherever that edge is a float.
  float lo[3], hi[3];
  for (int k = 0; k < 3; ++k) lo[k] = hi[k] = verts[static_cast<std::size_t>(k)];
  for (std::size_t i = 0; i < verts.size(); i += 3)
    for (int k = 0; k < 3; ++k) {
      const float x = verts[i + static_cast<std::size_t>(k)];
      lo[k] = x < lo[k] ? x : lo[k];
      hi[k] = x > hi[k] ? x : hi[k];
    }
  double edge = 0;
  for (int k = 0; k < 3; ++k) {
    const double side = static_cast<double>(hi[k]) - lo[k];
    if (k == 0 || side > edge) edge = side;
  }
  for (int k = 0; k < 3; ++k) cubeCorner[k] = (static_cast<double>(lo[k]) + hi[k]) / 2 - edge / 2;
  if (std::isfinite(numbers::narrow(edge))) {
    for (int k = 0; k < 3; ++k) cubeCorner[k] = numbers::narrow(cubeCorner[k]);
    edge = numbers::narrow(edge);
  }
  cubeExtent = edge;
  for (int k = 0; k < 3; ++k) boundsCorner[k] = numbers::narrow(cubeCorner[k]);
  boundsExtent = numbers::narrow(cubeExtent);
  bool finiteCube = std::isfinite(cubeExtent) && std::isfinite(boundsExtent);
  for (int k = 0; k < 3; ++k)
    finiteCube = finiteCube && std::isfinite(cubeCorner[k]) && std::isfinite(boundsCorner[k]);
  if (!finiteCube) {
    std::printf(
        "The mesh's extent overflows (its coordinates span more than the float range, "
        "3.4e38).\n");
    return;
  }
  if (!(cubeExtent > 0.0)) {
    std::printf("The mesh has no extent: all its vertices are at one point.\n");
    return;
  }
  // The faces are the caller's: the Model's own face arrays stay empty, so normalise() checks
  // no face against the vertices (the caller has checked every index and coordinate).
  if (!normalise()) return;
  if (corners == 4)
    slicePlane.attachMesh(nVerts, verts.data(), 0, nullptr, nFaces, faces);
  else
    slicePlane.attachMesh(nVerts, verts.data(), nFaces, faces);
  slicePlane.startIndexBuild();
  applyFrame();
  selectedContour = -1;
  loaded = true;
}

}  // namespace planecut
