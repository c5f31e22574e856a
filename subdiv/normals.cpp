#include "model/model.h"

namespace planecut {

void Model::computeNormals() {}

}  // namespace planecut
