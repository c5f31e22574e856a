#include "model/model.h"

namespace planecut {

namespace {

void flip(int& v) { v = 1 - v; }

// Seven switches per preset: meshDrawMode, showIsectEdges, showCubes, showIsectCubes,
// showRings, cubeFilter, showOutline.
constexpr int kPresets[12][7] = {
    {0, 0, 0, 0, 0, 1, 0},  {0, 0, 1, 0, 0, 1, 0}, {0, 1, 1, 0, 0, 1, 0},
    {1, 1, 0, 0, 0, 1, 1},  {1, 0, 0, 0, 0, 1, 1}, {1, 0, 0, 0, 1, 1, 1},
    {1, 0, 0, 0, 1, 3, 1},  {1, 0, 0, 0, 0, 2, 1}, {1, 1, 0, 0, 0, 2, 1},
    {-1, 0, 1, 1, 0, 2, 0}, {3, 0, 0, 0, 0, 2, 0}, {2, 0, 0, 0, 0, 2, 0},
};

}  // namespace

void Model::toggleMesh() { flip(showMesh); }
void Model::toggleGrid() { flip(showGrid); }
void Model::toggleOutline() { flip(showOutline); }
void Model::toggleVertices() { flip(showVertices); }
void Model::toggleSmoothNormals() { flip(smoothNormals); }
void Model::togglePointCloud() { flip(showPointCloud); }
void Model::cycleColor() { colorIndex = (colorIndex + 1) % 3; }
void Model::togglePlane() { flip(showPlane); }
void Model::toggleCtrlVerts() { flip(showCtrlVerts); }
void Model::toggleRefPoints() { flip(showRefPoints); }
void Model::toggleNormals() { flip(showNormals); }
void Model::toggleColorByProps() { flip(colorByProps); }
void Model::toggleCubes() { flip(showCubes); }
void Model::toggleRings() { flip(showRings); }
void Model::toggleBoundary() { flip(showBoundary); }
void Model::setMeshDrawMode(int mode) { meshDrawMode = mode; }
void Model::setCubeFilter(int value) { cubeFilter = value; }
void Model::toggleIsectEdges() { flip(showIsectEdges); }
void Model::toggleIsectCubes() { flip(showIsectCubes); }
void Model::cycleIsectPointMode() { isectPointMode = (isectPointMode + 1) % 3; }
// The graphics state follows the switch in drawFrame, which keeps this library free of GL.
void Model::toggleCullFaces() { flip(cullFaces); }
void Model::toggleClipHalf() { flip(clipHalf); }
void Model::cycleFaceFlipMode() { faceFlipMode = (faceFlipMode + 1) % 3; }
void Model::toggleCellColors() { flip(showCellColors); }

void Model::toggleCellFaces() {
  flip(showCellFaces);
  // For a surface mesh the colour-material change is applied by drawFrame from this switch.
  if (isVolume) resubdivide();
}

void Model::applyPreset(int n) {
  if (n < 0 || n > 11) return;
  const int* p = kPresets[n];
  meshDrawMode = p[0];
  showIsectEdges = p[1];
  showCubes = p[2];
  showIsectCubes = p[3];
  showRings = p[4];
  cubeFilter = p[5];
  showOutline = p[6];
}

namespace {

// Next (step +1) or previous (-1) index from `from` whose flag is set; `from` when none is.
int stepPreset(const int* flags, int from, int step) {
  for (int i = from + step; i >= 0 && i <= 19; i += step)
    if (flags[i] != 0) return i;
  return from;
}

}  // namespace

void Model::nextPresetA() {
  presetIndex = stepPreset(presetFlagA, presetIndex, 1);
  applyPreset(presetIndex);
}
void Model::previousPresetA() {
  presetIndex = stepPreset(presetFlagA, presetIndex, -1);
  applyPreset(presetIndex);
}
void Model::nextPresetB() {
  presetIndex = stepPreset(presetFlagB, presetIndex, 1);
  applyPreset(presetIndex);
}
void Model::previousPresetB() {
  presetIndex = stepPreset(presetFlagB, presetIndex, -1);
  applyPreset(presetIndex);
}

}  // namespace planecut
