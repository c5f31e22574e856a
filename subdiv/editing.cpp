#include "model/model.h"

namespace planecut {

// Placeholders until control-vertex editing lands.
void Model::moveSelectedVertex(const float*, float, const float*, float, const float*) {}
void Model::moveAllVertices(const float*, float, const float*, float, const float*) {}
void Model::scaleAboutCentroid(float) {}
void Model::reflectThroughCentroid() {}
void Model::rotateAboutCentroid(const float*, float, const float*, float) {}

}  // namespace planecut
