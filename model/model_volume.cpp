/*
 * Builds a model from a volume control mesh: the mesh is subdivided and given normals before the
 * display mesh is attached, the frame applied and the plane cut.
 */
#include <utility>

#include "model/model.h"

namespace planecut {

Model::Model(VolumeMesh control) {
  for (int i = 0; i < 20; ++i) captionTop[i] = captionBottom[i] = " ";
  isVolume = 1;
  extended = 0;
  controlMesh = std::move(control);
  subdivide();
  computeNormals();
  boundsCorner[0] = boundsCorner[1] = boundsCorner[2] = -1.5f;
  boundsExtent = 3.0f;
  cubeCorner[0] = cubeCorner[1] = cubeCorner[2] = -1.5;
  cubeExtent = 3.0;
  showRefPoints = 1;
  showPointCloud = 0;
  attachDisplayMesh();
  applyFrame();
  reslice();
  loaded = true;
}

}  // namespace planecut
