#include "model/model.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "tests/unit/test_support.h"

namespace planecut {
namespace {

using namespace test;

// Writes `text` to a file in the test's temporary directory and returns its path.
std::string writeTemp(const std::string& name, const std::string& text) {
  std::string path = tempPath(name);
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

struct Loaded {
  std::unique_ptr<Model> model;
  std::string out;
};

Loaded load(const std::string& path, Vec3 low = Vec3(0, 0, 0), Vec3 high = Vec3(1, 1, 1)) {
  testing::internal::CaptureStdout();
  auto m = std::make_unique<Model>(path, low, high);
  return {std::move(m), testing::internal::GetCapturedStdout()};
}

TEST(Model, ReaderChoiceAndFailures) {
  Loaded unknown = load("shape.txt");
  EXPECT_EQ(unknown.out, "Unknown file format.\n");
  EXPECT_FALSE(unknown.model->loaded);

  Loaded missing = load("missing.off");
  EXPECT_EQ(missing.out, "Object File Format.\nCan't open file missing.off\n");
  EXPECT_FALSE(missing.model->loaded);

  // ".off" is looked for before ".ply".
  std::string both = writeTemp("a.ply.off", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n");
  Loaded m = load(both);
  EXPECT_TRUE(m.model->loaded);
  EXPECT_EQ(m.out.rfind("Object File Format.\n", 0), 0u);
}

// A cube of edge 6 at (-3, -3, -3) maps its corners onto the display cube's corners, and the
// first contour of the plane z = 0 is computed at construction.
TEST(Model, NormalisesAndSlicesAtStart) {
  std::string path = writeTemp("box.off",
                               "OFF\n4 2 0\n-3 -3 -3\n3 -3 3\n3 3 3\n-3 3 -3\n"
                               "3 0 1 2\n3 0 2 3\n");
  Loaded m = load(path);
  ASSERT_TRUE(m.model->loaded);
  EXPECT_NE(m.out.find("Range: (-1.500000, -1.500000, -1.500000) to (1.500000, 1.500000, "
                       "1.500000)\n"),
            std::string::npos)
      << m.out;
  EXPECT_FLOAT_EQ(m.model->boundsExtent, 6.0f);
  EXPECT_EQ(m.model->showPointCloud, 1);
  EXPECT_EQ(m.model->curEdges.size(), 4u);  // both triangles cross z = 0
  EXPECT_EQ(m.model->curVerts.size(), 9u);  // shared diagonal point counted once
}

TEST(Model, EmptyMeshKeepsEmptyRange) {
  Loaded m = load(writeTemp("empty.off", "OFF\n0 0 0\n"));
  ASSERT_TRUE(m.model->loaded);
  EXPECT_NE(m.out.find("Range: (1.500000, 1.500000, 1.500000) to (-1.500000, -1.500000, "
                       "-1.500000)"),
            std::string::npos);
  EXPECT_TRUE(m.model->curVerts.empty());
}

TEST(Model, PointMeshStaysFinite) {
  Loaded m = load(writeTemp("point.off", "OFF\n3 1 0\n2 2 2\n2 2 2\n2 2 2\n3 0 1 2\n"));
  ASSERT_TRUE(m.model->loaded);
  EXPECT_NE(m.out.find("Range: (-1.500000, -1.500000, -1.500000) to (-1.500000, -1.500000, "
                       "-1.500000)"),
            std::string::npos)
      << m.out;
}

// A 3 x 3 vertex patch of four quads, plus one quad sharing an edge a third time.
TEST(Model, BoundaryEdgesOfQuads) {
  std::string verts;
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) verts += std::to_string(i) + " " + std::to_string(j) + " 0 " +
                                         "0 0 0 1 0\n";
  std::string quads = "4 0 1 4 3\n4 1 2 5 4\n4 3 4 7 6\n4 4 5 8 7\n";
  Loaded m = load(writeTemp("patch.off", "OFF\n9 4 1\n" + verts + quads));
  ASSERT_TRUE(m.model->loaded);
  EXPECT_NE(m.out.find("Boundary edges: 8\n"), std::string::npos) << m.out;
  EXPECT_EQ(m.model->boundaryEdges,
            (std::vector<std::int32_t>{0, 1, 0, 3, 1, 2, 2, 5, 3, 6, 5, 8, 6, 7, 7, 8}));

  // A third quad on edge 1-4 makes it a boundary edge again.
  Loaded t = load(writeTemp("three.off", "OFF\n9 5 1\n" + verts + quads + "4 1 4 8 2\n"));
  ASSERT_TRUE(t.model->loaded);
  const auto& b = t.model->boundaryEdges;
  bool found = false;
  for (std::size_t e = 0; e + 1 < b.size(); e += 2) found = found || (b[e] == 1 && b[e + 1] == 4);
  EXPECT_TRUE(found);
}

TEST(Model, PlainFileHasNoExtendedData) {
  Loaded m = load(writeTemp("plain.off", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n"));
  EXPECT_EQ(m.out.find("Boundary edges"), std::string::npos);
  EXPECT_EQ(m.out.find("Import file"), std::string::npos);
  EXPECT_EQ(m.model->extended, 0);
}

}  // namespace
}  // namespace planecut
