/*
 * Follows CT values through the model: cell counts under refinement, gathering fine cells into
 * coarse ones, conversion to colours, cell files, and sampling a scan. Data are kept for level 4
 * as a sum and a weight per cell, whose quotient is the mean; coarser levels add up sums and
 * weights of their descendants. There are two such sets, HU and density, with a loaded flag each
 * but shared cell counts. Colours are not refreshed by filling a set, so tests call setLevel() or
 * updateCellValues() before looking at them.
 */
#include "tools/ct_cells.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/unit/test_support.h"

namespace planecut {
namespace {

using namespace test;

TEST(CtCells, TetVolumeIsTheNegativeSignedVolume) {
  const float p[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  EXPECT_FLOAT_EQ(tetVolume(p[0], p[1], p[2], p[3]), -1.0f / 6);
  // Swapping two corners reverses the orientation and with it the sign.
  EXPECT_FLOAT_EQ(tetVolume(p[0], p[2], p[1], p[3]), 1.0f / 6);
}

TEST(CtCells, CountsAndAggregationFollowTheRefinement) {
  int t = 0, o = 0;
  // A tetrahedron yields 4 tetrahedra and 1 octahedron, an octahedron 8 and 6, so the pairs run
  // (1,0), (4,1), (24,10), (176,84), (1376,680).
  ASSERT_TRUE(refinedCellCounts(1, 0, 4, t, o));
  EXPECT_EQ(t, 1376);
  EXPECT_EQ(o, 680);
  // 2000000 * 1376 is 2752000000, beyond a 32-bit int, and is reported as failure.
  EXPECT_FALSE(refinedCellCounts(2000000, 0, 4, t, o));

  // One level: a parent tetrahedron gathers 4 tetrahedra and 1 octahedron, a parent
  // octahedron 8 and 6 (counts 1 + 1 -> 12 + 7).
  std::vector<float> tets(12), octs(7), pt, po;
  // Each cell holds a different power of two, so a sum reveals exactly which cells went into it;
  // 19 bits fit a float without rounding.
  for (int i = 0; i < 12; ++i) tets[i] = static_cast<float>(1 << i);
  for (int i = 0; i < 7; ++i) octs[i] = static_cast<float>(1 << (12 + i));
  ASSERT_TRUE(aggregateCells(tets, octs, pt, po));
  // Tetrahedra 0 to 3 and octahedron 0 (2^12 = 4096).
  EXPECT_EQ(pt, (std::vector<float>{1 + 2 + 4 + 8 + 4096}));
  // Tetrahedra 4 to 11 and octahedra 1 to 6: children of parent octahedra follow those of the
  // parent tetrahedra in both lists.
  EXPECT_EQ(po, (std::vector<float>{static_cast<float>((0xFF << 4) + (0x3F << 13))}));
  // No whole number of parents gives 5 tetrahedra, so these sizes are refused.
  EXPECT_FALSE(aggregateCells(std::vector<float>(5), std::vector<float>(2), pt, po));
}

std::unique_ptr<Model> quietModel(VolumeMesh control) {
  std::unique_ptr<Model> m;
  captured([&] { m = std::make_unique<Model>(std::move(control)); });
  return m;
}

// The mesh is refined first, because the colours are computed for the cells of the current level.
void setLevel(Model& m, int level) {
  m.subdivLevel = level;
  captured([&] {
    m.resubdivide();
    m.updateCellValues();
  });
}

// Set A (or B) for the level-4 cells of one tetrahedron, every mean `mean`.
void fillSet(Model& m, float mean, bool setB = false) {
  // The counts are those of one control tetrahedron after four refinements. Sums are weight times
  // mean, so the differing weights of tetrahedra and octahedra cancel out and a cell gathered from
  // both kinds still has the same mean.
  m.ctTetCount = 1376;
  m.ctOctCount = 680;
  auto& ts = setB ? m.densTetSums : m.huTetSums;
  auto& tw = setB ? m.densTetWeights : m.huTetWeights;
  auto& os = setB ? m.densOctSums : m.huOctSums;
  auto& ow = setB ? m.densOctWeights : m.huOctWeights;
  tw.assign(1376, 0.25f);
  ow.assign(680, 0.5f);
  ts.assign(1376, 0.25f * mean);
  os.assign(680, 0.5f * mean);
  (setB ? m.densLoaded : m.huLoaded) = 1;
}

TEST(CellValues, ColoursFollowTheLevelAndTheWindow) {
  auto owner = quietModel(test::unitTet());
  Model& m = *owner;
  fillSet(m, 100.0f);
  struct Level {
    int level, tets, octs;
  };
  for (const Level& l :
       {Level{4, 1376, 680}, Level{3, 176, 84}, Level{2, 24, 10}, Level{1, 4, 1}, Level{0, 1, 0}}) {
    SCOPED_TRACE(l.level);
    setLevel(m, l.level);
    ASSERT_EQ(m.tetColors.size(), static_cast<std::size_t>(l.tets));
    ASSERT_EQ(m.octColors.size(), static_cast<std::size_t>(l.octs));
    // The window from -900 to 1024 maps to 0 to 1, so a mean of 100 gives (100 + 900) / 1924.
    for (float c : m.tetColors) EXPECT_NEAR(c, 1000.0f / 1924, 1e-6);
    for (float c : m.octColors) EXPECT_NEAR(c, 1000.0f / 1924, 1e-6);
  }
  EXPECT_NEAR(m.tetColors[0], 0.5198f, 1e-4);

  struct Window {
    float mean, colour;
  };
  // Two means outside the window, which are clamped, and its two ends exactly.
  for (const Window& w : {Window{-1000, 0}, Window{2000, 1}, Window{-900, 0}, Window{1024, 1}}) {
    SCOPED_TRACE(w.mean);
    fillSet(m, w.mean);
    setLevel(m, 2);
    EXPECT_FLOAT_EQ(m.tetColors[0], w.colour);
  }
  // Cells of no weight show as -900.
  m.huTetWeights.assign(1376, 0.0f);
  m.huOctWeights.assign(680, 0.0f);
  setLevel(m, 4);
  // The sums still hold the last fill, a mean of 1024, so dividing by the zero weight would give
  // infinity and the top colour; 0 is the colour of -900.
  EXPECT_EQ(m.tetColors[0], 0.0f);
}

TEST(CellValues, ModesChooseTheSets) {
  auto owner = quietModel(test::unitTet());
  Model& m = *owner;
  fillSet(m, 300.0f);
  // Mode 1 shows set B alone. A loaded set A is no substitute, and the colours stay empty.
  m.cellValueMode = 1;  // set B is not loaded
  setLevel(m, 2);
  EXPECT_TRUE(m.tetColors.empty());
  EXPECT_TRUE(m.octColors.empty());

  fillSet(m, 300.0f, true);
  m.cellValueMode = 2;
  setLevel(m, 2);
  ASSERT_EQ(m.tetColors.size(), 24u);
  // Mode 2 shows the difference of the sets on the same scale but without the shift by 900, so
  // equal sets give 0.
  for (float c : m.tetColors) EXPECT_EQ(c, 0.0f);

  fillSet(m, 1300.0f, true);  // differences are not clamped
  setLevel(m, 2);
  // 1300 - 300 = 1000. Clamping 1300 to the window's top first would have left 724.
  EXPECT_NEAR(m.tetColors[0], 1000.0f / 1924, 1e-5);

  captured([&] { m.setCellValueMode(1); });
  EXPECT_EQ(m.cellValueMode, 1);
  const std::string text = captured([&] { m.setCellValueMode(3); });
  EXPECT_NE(text.find("Cell value mode 3"), std::string::npos);
  // An unknown mode is reported and the previous one stays in force.
  EXPECT_EQ(m.cellValueMode, 1);
}

TEST(CellValues, DataOfAnotherMeshGiveNoColours) {
  VolumeMesh two = test::unitTet();
  two.orivertl.insert(two.orivertl.end(), {1, 1, 1});
  two.tetl.insert(two.tetl.end(), {1, 2, 3, 4});
  auto owner = quietModel(test::finish(two));
  Model& m = *owner;
  // Two tetrahedra would need 2752 and 1360 cells at level 4; data of another size are ignored,
  // not spread over the mesh.
  fillSet(m, 100.0f);  // the cells of one tetrahedron, not two
  setLevel(m, 3);
  EXPECT_TRUE(m.tetColors.empty());
}

class CellFiles : public ScratchDirTest {};

TEST_F(CellFiles, WriteAndLoadRoundTrip) {
  auto owner = quietModel(test::unitTet());
  Model& m = *owner;
  fillSet(m, 100.0f);
  // Values differ from cell to cell, so a change of order would show, and they are multiples of
  // 1/8 with few decimals, so the text form restores them exactly.
  for (std::size_t i = 0; i < m.huTetSums.size(); ++i)
    m.huTetSums[i] = 0.125f * static_cast<float>(i);
  for (std::size_t i = 0; i < m.huOctWeights.size(); ++i)
    m.huOctWeights[i] = 1.5f + static_cast<float>(i);
  // The .hu file holds level 4 whatever the current level, while the .den file follows the current
  // one, here 1.
  setLevel(m, 1);
  std::string text = captured([&] { m.writeCellFiles("cells"); });
  EXPECT_EQ(text, "Writing to cells_4.hu.\nWriting to cells_1.den.\n");

  auto otherOwner = quietModel(test::unitTet());
  Model& other = *otherOwner;
  text = captured([&] { other.loadHuCells("cells"); });
  // Only the start is compared, because statistics follow it.
  EXPECT_EQ(text.rfind("Reading file cells_4.hu...Done.\nVoxels: ", 0), 0u) << text;
  EXPECT_EQ(other.huLoaded, 1);
  EXPECT_EQ(other.ctTetCount, 1376);
  EXPECT_EQ(other.ctOctCount, 680);
  EXPECT_EQ(other.huTetSums, m.huTetSums);
  EXPECT_EQ(other.huTetWeights, m.huTetWeights);
  EXPECT_EQ(other.huOctSums, m.huOctSums);
  EXPECT_EQ(other.huOctWeights, m.huOctWeights);

  // Set B from the same file; the density file holds one line per cell of level 1, as HU.
  captured([&] { other.loadDensCells("cells"); });
  EXPECT_EQ(other.densLoaded, 1);
  EXPECT_EQ(other.densTetSums, m.huTetSums);
  std::FILE* f = std::fopen("cells_1.den", "r");
  ASSERT_NE(f, nullptr);
  int lines = 0;
  float v = 0;
  while (std::fscanf(f, "%f", &v) == 1) ++lines;
  std::fclose(f);
  // Level 1 of one tetrahedron: 4 tetrahedra and 1 octahedron.
  EXPECT_EQ(lines, 5);
}

TEST_F(CellFiles, MissingOrShortFilesChangeNothing) {
  auto owner = quietModel(test::unitTet());
  Model& m = *owner;
  std::string text = captured([&] { m.loadHuCells("none"); });
  EXPECT_EQ(text, "Unable to open file none_4.hu. (No such file or directory)\n");
  // Two complete lines of sum and weight, where 1376 + 680 = 2056 are needed. The failure must
  // leave the arrays and both flags as they were.
  writeFile("short_4.hu", "1.0\t2.0\n3.0 4.0\n");
  text = captured([&] { m.loadDensCells("short"); });
  EXPECT_EQ(text,
            "Reading file short_4.hu...failed: short_4.hu ends after 2 of 2056 lines; nothing "
            "loaded.\n");
  EXPECT_EQ(m.huLoaded, 0);
  EXPECT_EQ(m.densLoaded, 0);
  EXPECT_TRUE(m.densTetSums.empty());
}

// An Analyze pair of int16 voxels, little-endian throughout.
void writeAnalyze(const std::string& base, int nx, int ny, int nz,
                  const std::vector<std::int16_t>& v) {
  std::vector<unsigned char> h(348, 0);
  // Stores the low byte first by shifting, independent of the host's own order.
  auto put16 = [&](int o, int x) {
    h[o] = static_cast<unsigned char>(x & 0xFF);
    h[o + 1] = static_cast<unsigned char>((x >> 8) & 0xFF);
  };
  put16(40, 3);
  // The three sizes lie at bytes 42, 44 and 46, and the matching voxel spacings at 80, 84 and 88.
  put16(42, nx);
  put16(44, ny);
  put16(46, nz);
  put16(70, 4);
  const float one = 1.0f;
  for (int o : {80, 84, 88}) std::memcpy(&h[o], &one, 4);
  writeFile(base + ".hdr", std::string(h.begin(), h.end()));
  writeFile(base + ".img", std::string(reinterpret_cast<const char*>(v.data()), 2 * v.size()));
}

TEST_F(CellFiles, SamplingAUniformScan) {
  // Control coordinates are voxel coordinates here: the display cube is [-1.5, 1.5]^3 and the
  // spacing 1. The tetrahedron lies inside the 4 x 4 x 4 scan of 100 HU; its crease corners,
  // edges and faces keep its shape through the refinement.
  VolumeMesh control = test::creaseTet();
  // Scales by 3 and shifts by 0.5, so corners run from 0.5 to 3.5, inside the scan, and the volume
  // grows from 1/6 to 27/6.
  for (float& c : control.orivertl) c = 0.5f + 3.0f * c;
  auto owner = quietModel(control);
  Model& m = *owner;
  writeAnalyze("scan", 4, 4, 4, std::vector<std::int16_t>(64, 100));
  float total = 0;
  std::string text = captured([&] { total = m.sampleCtCells("scan.hdr"); });
  // 4 * 4 * 4 = 64 voxels of 100.
  EXPECT_NE(text.find("Total sum: 6400.000000, voxels: 64.000000\n"), std::string::npos) << text;
  EXPECT_NE(text.find("dimensions: 4 4 4\nspacing: 1.000000 1.000000 1.000000\n"),
            std::string::npos);
  EXPECT_NE(text.find("Density: 100.000000\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("outside"), std::string::npos);
  EXPECT_NEAR(total, -450.0f, 0.01f);  // 100 HU x the negative volume 27/6
  EXPECT_EQ(m.huLoaded, 1);
  EXPECT_EQ(m.ctTetCount, 1376);
  EXPECT_EQ(m.huOctSums.size(), 680u);
  captured([&] { m.updateCellValues(); });
  for (float c : m.tetColors) EXPECT_NEAR(c, 1000.0f / 1924, 1e-5);

  // A scan that covers only part of the mesh: the cells outside take its lowest value, air.
  std::vector<std::int16_t> small(8, 100);
  // Makes the lowest value of the scan differ from the 100 of the other voxels.
  small[7] = -1000;
  writeAnalyze("small", 2, 2, 2, small);
  text = captured([&] { m.sampleCtCells("small.hdr"); });
  EXPECT_NE(text.find("cells lie outside the CT volume and take its lowest value.\n"),
            std::string::npos);
  int air = 0, body = 0;
  // A weight of exactly 0 counts as air here; the conditional selects which counter is
  // incremented.
  for (float w : m.huTetWeights) (w == 0.0f ? air : body) += 1;
  EXPECT_GT(air, 0);
  EXPECT_GT(body, 0);

  // A scan that cannot be read changes nothing.
  const std::vector<float> sums = m.huTetSums;
  // The open error goes to stderr and needs a capture of its own, which must be ended by
  // GetCapturedStderr().
  testing::internal::CaptureStderr();
  text = captured([&] { EXPECT_EQ(m.sampleCtCells("none.hdr"), 0.0f); });
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Can't open:<none.hdr> (No such file or directory)\n");
  // The sums of the small scan, copied before the call, are still in place, and the failed call
  // returned 0.
  EXPECT_EQ(m.huTetSums, sums);
}

}  // namespace
}  // namespace planecut
