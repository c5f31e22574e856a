#include "model/model.h"

namespace planecut {

// Placeholders until the contour store lands.
void Model::loadPlanes() {}
void Model::selectNextContour() {}
void Model::removeSelectedContour() {}
void Model::writeCurrentContour() {}
void Model::writeAllContours() {}

}  // namespace planecut
