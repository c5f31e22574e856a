// The Model's analysis operations: the state and messages of the Model around the algorithms
// of tools/.

#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

#include "io/ply_reader.h"
#include "model/model.h"
#include "tools/alignment.h"
#include "tools/crease_edits.h"
#include "tools/ct_cells.h"
#include "tools/curvature.h"
#include "tools/surface_fit.h"
#include "tools/vertex_colors.h"

namespace planecut {

namespace {

// True when the picked vertices a (and b, when wanted) are usable control vertices.
bool picked(const Model& model, int count) {
  // Checks the first count entries of the selection. A negative entry fails without a message, an
  // index past the control mesh prints one, and a surface mesh is refused at the end, so the
  // callers can index the control mesh once this returns true.
  for (int i = 0; i < count; ++i) {
    const std::int32_t v = model.selection[i];
    if (v < 0) return false;
    if (v >= model.controlMesh.nOriVerts) {
      std::printf("Vertex %d is not a control vertex.\n", v);
      return false;
    }
  }
  return model.isVolume != 0;
}

}  // namespace

void Model::toggleVertColors() { showVertColors = 1 - showVertColors; }

void Model::colorsFromMrc() {
  ++drawGeneration;
  // The qualified name selects the free function; unqualified, it would find this member instead.
  // Colours are switched on only when the function reports success.
  if (planecut::colorsFromMrc(nVerts, verts, vertColors)) showVertColors = 1;
}

void Model::colorsFromDistances() {
  ++drawGeneration;
  if (planecut::colorsFromDistances(nVerts, verts, vertColors)) showVertColors = 1;
}

void Model::computeRefDistances() {
  ++drawGeneration;
  if (nRefVerts == 0) return;
  refDistances = planecut::refDistances(nRefVerts, refVerts, nVerts, verts);
  // The distances belong to the display vertices of this moment. resubdivide(),
  // resubdivideAfterEdit() and raiseLevel() clear the flag again on a volume mesh, because they
  // replace those vertices.
  refDistancesValid = 1;
}

void Model::computeCurvature() {
  ++drawGeneration;
  // triNormals must be current here: a rebuild sets them to zero until computeNormals() has filled
  // them.
  if (curvatureColors(nVerts, verts, nTris, tris, triNormals, vertColors)) showVertColors = 1;
}

// Takes the principal frames of the reference vertices and of the display mesh, and moves the
// control mesh by the transform between them. Both frames are found before anything moves, so a
// failure leaves the control mesh as it was.
void Model::alignToMesh() {
  if (!isVolume) {
    std::printf("Alignment moves the control mesh of a volume mesh; this mesh has none.\n");
    return;
  }
  PrincipalFrame l, m;
  std::printf("Landmarks PCA:\n");
  if (!frameOf(nRefVerts, refVerts.data(), l)) return;
  std::printf("Mesh PCA:\n");
  if (!frameOf(nVerts, verts.data(), m)) return;
  // A principal axis has no natural sign: v and -v describe the same direction of spread. The
  // signs are therefore matched before the transform is formed, or the mesh could come out turned
  // or mirrored.
  matchAxisSigns(l.axes, m.axes, AxisSigns::kEach);
  transformControl(controlMesh, l, m);
  resubdivideAfterEdit();
  std::printf("After alignment:\n");
  // A successful rebuild has replaced verts, so this frame is that of the moved mesh.
  frameOf(nVerts, verts.data(), m);
}

void Model::alignFromOrigin() {
  if (!isVolume) {
    std::printf("Alignment moves the control mesh of a volume mesh; this mesh has none.\n");
    return;
  }
  PrincipalFrame l, m;
  std::printf("Landmarks PCA:\n");
  if (!frameOf(nRefVerts, refVerts.data(), l)) return;

  // The name is relative, so the file is looked for in the working directory.
  PlyReader reader("origin.ply", Vec3(0, 0, 0), Vec3(1, 1, 1));
  if (!reader.isOpen() || reader.failed()) return;  // the reader has said why
  const int n = reader.vertexCount();
  std::vector<float> lmvertlist2;
  std::vector<std::int32_t> lmtrilist2;
  // The reader's other outputs are empty for a PLY file; they go to scratch arrays so that the
  // Model's own face flags and quads stay as they are.
  std::vector<VertexCell> cells;
  std::vector<std::uint8_t> cellFlags, triFlags, quadFlags;
  std::vector<std::int32_t> quads;
  reader.getGeometry(lmvertlist2, cells, cellFlags, lmtrilist2, triFlags, quads, quadFlags);
  // Normalised like the mesh: in single precision where the float cube serves, as always.
  const DisplayCube cube = displayCube();
  if (cube.floatWorks()) {
    // Maps the mesh's cube to -1.5 to 1.5 on each axis, with i % 3 choosing x, y or z. With corner
    // -3 and extent 6, s is 0.5: a coordinate of -3 gives -1.5 and one of 3 gives 1.5.
    const float s = 3.0f / boundsExtent;
    for (std::size_t i = 0; i < lmvertlist2.size(); ++i)
      lmvertlist2[i] = (lmvertlist2[i] - boundsCorner[i % 3]) * s - 1.5f;
  } else {
    // The same mapping computed in double and narrowed to float only at the end, for a cube that
    // single precision cannot serve.
    const double s = 3.0 / cube.extent;
    for (std::size_t i = 0; i < lmvertlist2.size(); ++i)
      lmvertlist2[i] = numbers::narrow(s * (lmvertlist2[i] - cube.corner[i % 3]) - 1.5);
  }

  std::printf("Original Landmarks PCA:\n");
  if (!frameOf(n, lmvertlist2.data(), m)) return;
  matchAxisSigns(l.axes, m.axes, AxisSigns::kAllOrNothing);
  transformControl(controlMesh, l, m);
  resubdivideAfterEdit();
}

void Model::toggleCreaseVertex() {
  if (!picked(*this, 1)) return;
  flipCreaseVertex(controlMesh, selection[0]);
  resubdivideAfterEdit();
}

void Model::toggleCreaseEdge() {
  if (!picked(*this, 2)) return;
  // The rebuild runs only when the edit reports a change. It is not a harmless extra, since
  // resubdivideAfterEdit() also discards the loaded CT sets.
  if (flipCreaseEdge(controlMesh, selection[0], selection[1])) resubdivideAfterEdit();
}

void Model::splitSelectedEdge() {
  if (!picked(*this, 2)) return;
  if (splitControlEdge(controlMesh, selection[0], selection[1])) resubdivideAfterEdit();
}

void Model::writeControlMesh(const char* path) { writeSubFile(controlMesh, path, displayCube()); }

void Model::fitSurface() {
  if (!isVolume) {
    std::printf("The fit moves the control mesh of a volume mesh; this mesh has none.\n");
    return;
  }
  // A successful fit moves the control mesh, so the CT sets sampled over its old cells are dropped
  // with the rebuild.
  if (fitControlMesh(controlMesh, subdivLevel, currentTet, nVerts, verts, nRefVerts, refVerts))
    resubdivideAfterEdit();
}

// Samples a CT volume into set A and returns the total. The results gather in locals and are moved
// into the Model only after success, so a failure returns 0 and keeps the earlier set.
float Model::sampleCtCells(const char* path) {
  CtCellSet set;
  int tets = 0, octs = 0;
  float total = 0.0f;
  if (!sampleCtVolume(path, controlMesh, currentTet, displayCube(), set, tets, octs, total))
    return 0.0f;
  huTetSums = std::move(set.tetSums);
  huTetWeights = std::move(set.tetWeights);
  huOctSums = std::move(set.octSums);
  huOctWeights = std::move(set.octWeights);
  huLoaded = 1;
  ctTetCount = tets;
  ctOctCount = octs;
  // resubdivideAfterEdit() would release the sums just stored. resubdivide() keeps them, and its
  // rebuild calls updateCellValues() to colour the cells from them.
  resubdivide();
  return total;
}

void Model::loadHuCells(const char* base) {
  CtCellSet set;
  int tets = 0, octs = 0;
  // A failed read returns before any member is touched, so a set A loaded earlier stays in use.
  if (!readCtCells(base, controlMesh, set, tets, octs)) return;
  huTetSums = std::move(set.tetSums);
  huTetWeights = std::move(set.tetWeights);
  huOctSums = std::move(set.octSums);
  huOctWeights = std::move(set.octWeights);
  huLoaded = 1;
  ctTetCount = tets;
  ctOctCount = octs;
  resubdivide();
}

void Model::loadDensCells(const char* base) {
  // Both sets hold the level-4 cells of the control mesh; the counts follow from it even when
  // set A has not been loaded.
  CtCellSet set;
  int tets = 0, octs = 0;
  if (!readCtCells(base, controlMesh, set, tets, octs)) return;
  densTetSums = std::move(set.tetSums);
  densTetWeights = std::move(set.tetWeights);
  densOctSums = std::move(set.octSums);
  densOctWeights = std::move(set.octWeights);
  densLoaded = 1;
  ctTetCount = tets;
  ctOctCount = octs;
  resubdivide();
}

void Model::writeCellFiles(const char* base) {
  // Only set A's sums are written. The colours are written for whichever cell value mode last
  // produced them, and are skipped when updateCellValues() left both arrays empty.
  if (huLoaded) writeCtSums(base, huTetSums, huTetWeights, huOctSums, huOctWeights);
  if (!tetColors.empty() || !octColors.empty())
    writeCtColors(base, subdivLevel, tetColors, octColors);
}

void Model::updateCellValues() {
  ++drawGeneration;
  // Swapping with a temporary frees the memory, which clear() would not. Emptying both arrays
  // before the checks also means that an early return leaves no colours from an earlier mode or
  // mesh.
  std::vector<float>().swap(tetColors);
  std::vector<float>().swap(octColors);
  // Mode 2 needs both sets. With only set A loaded, useB is true while densLoaded is 0, so the
  // function returns with no cell colours.
  const bool useA = cellValueMode == 0 || cellValueMode == 2;
  const bool useB = cellValueMode == 1 || cellValueMode == 2;
  if ((useA && !huLoaded) || (useB && !densLoaded) || cellValueMode < 0 || cellValueMode > 2)
    return;
  const CtCellSet setA{huTetSums, huTetWeights, huOctSums, huOctWeights};
  const CtCellSet setB{densTetSums, densTetWeights, densOctSums, densOctWeights};
  ctCellColors(cellValueMode, setA, setB, ctTetCount, ctOctCount, subdivLevel, cellTetCount,
               cellOctCount, tetColors, octColors);
}

void Model::setCellValueMode(int mode) {
  // A mode out of range is refused here and the previous one stays in force.
  if (mode < 0 || mode > 2) {
    std::printf("Cell value mode %d is not 0 (set A), 1 (set B) or 2 (their difference).\n", mode);
    return;
  }
  cellValueMode = mode;
  // The mode takes effect through the rebuild, which ends in updateCellValues(). A surface mesh is
  // not rebuilt, so there the mode is only recorded.
  resubdivide();
}

}  // namespace planecut
