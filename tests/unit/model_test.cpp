#include "model/model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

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
  EXPECT_EQ(unknown.out,
            "Unknown file format.\nAccepted mesh files: .off, .ply, .sub, .stl, .obj, in upper or lower case.\n");
  EXPECT_FALSE(unknown.model->loaded);

  Loaded missing = load("missing.off");
  EXPECT_EQ(missing.out, "Object File Format.\nCan't open file missing.off: No such file or directory\n");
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

// A file that holds no vertex has nothing to show or cut: it is refused by name, whatever its
// type, and a window would otherwise open on nothing. Vertices without faces still load.
TEST(Model, MeshWithoutVerticesIsRefused) {
  const std::string plyHead =
      "ply\nformat ascii 1.0\nelement vertex 0\nproperty float x\nproperty float y\n"
      "property float z\n";
  struct Row {
    const char* name;
    const char* text;
  };
  const Row empty[] = {
      {"empty.obj", ""},
      {"comments.obj", "# nothing but a comment\n\n"},
      {"solid.stl", "solid"},
      {"named.stl", "solid part\nendsolid part\n"},
      {"zero.off", "OFF 0 0 0\n"},
      {"zero.sub", "0\n0\n0\n0\n0\n0\n"},
  };
  std::vector<std::pair<std::string, std::string>> files;
  for (const Row& row : empty) files.emplace_back(row.name, row.text);
  files.emplace_back("zero.ply", plyHead + "end_header\n");
  files.emplace_back(
      "faces.ply",
      plyHead + "element face 0\nproperty list uchar int vertex_indices\nend_header\n");
  for (const auto& [name, text] : files) {
    SCOPED_TRACE(name);
    const std::string path = writeTemp(name, text);
    Loaded m = load(path);
    EXPECT_FALSE(m.model->loaded);
    EXPECT_NE(m.out.find("Mesh " + path + " has no vertices.\n"), std::string::npos) << m.out;
    EXPECT_EQ(m.out.find("Range:"), std::string::npos) << m.out;
  }

  for (const Row& cloud : {Row{"cloud.off", "OFF\n3 0 0\n0 0 0\n1 0 0\n0 1 1\n"},
                           Row{"cloud.obj", "v 0 0 0\nv 1 0 0\nv 0 1 1\n"}}) {
    SCOPED_TRACE(cloud.name);
    Loaded m = load(writeTemp(cloud.name, cloud.text));
    EXPECT_TRUE(m.model->loaded) << m.out;
    EXPECT_EQ(m.model->nVerts, 3);
  }
}

// Low fractions above high ones select nothing: refused before the file is read, for the surface
// types that crop (a volume mesh takes no crop box).
TEST(Model, EmptyCropBoxIsRefused) {
  const std::string path = writeTemp("crop.off", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 1\n3 0 1 2\n");
  struct Row {
    Vec3 low, high;
    const char* message;
  };
  const Row rows[] = {
      {Vec3(0.8f, 0, 0), Vec3(0.2f, 1, 1), "the crop box is empty (x from 0.8 to 0.2).\n"},
      {Vec3(0, 0, 0.5f), Vec3(1, 1, -0.25f), "the crop box is empty (z from 0.5 to -0.25).\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.message);
    Loaded m = load(path, row.low, row.high);
    EXPECT_FALSE(m.model->loaded);
    EXPECT_EQ(m.out, "Mesh " + path + ": " + row.message);
  }
  // A box of no thickness is not empty.
  Loaded flat = load(path, Vec3(0, 0, 0), Vec3(1, 1, 0));
  EXPECT_TRUE(flat.model->loaded) << flat.out;
}

// Coordinates near the ends of the float range, or an extent far below 1, still land in the
// display cube with finite numbers: the normalisation is computed in double.
TEST(Model, HugeAndTinyMeshesLandInTheDisplayCube) {
  struct Row {
    const char* name;
    const char* text;
  };
  const Row rows[] = {
      {"huge", "OFF\n3 1 0\n-1.7e38 -1.7e38 0\n1.7e38 -1.7e38 0\n0 1.7e38 1e38\n3 0 1 2\n"},
      {"tiny", "OFF\n3 1 0\n0 0 0\n1e-40 0 0\n0 1e-40 0\n3 0 1 2\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Loaded m = load(writeTemp(std::string(row.name) + ".off", row.text));
    ASSERT_TRUE(m.model->loaded) << m.out;
    EXPECT_EQ(m.out.find("nan"), std::string::npos) << m.out;
    EXPECT_EQ(m.out.find("inf"), std::string::npos) << m.out;
    EXPECT_NE(m.out.find("Range: (-1.500000, -1.500000, "), std::string::npos) << m.out;
    for (float v : m.model->verts) {
      EXPECT_TRUE(std::isfinite(v));
      EXPECT_LE(std::fabs(v), 1.5f);
    }
    // The contour of z = 0 is made of finite points too.
    for (float v : m.model->curVerts) EXPECT_TRUE(std::isfinite(v));
  }
  Loaded huge = load(writeTemp("huge.off", rows[0].text));
  EXPECT_NEAR(huge.model->verts[3], 1.5f, 1e-6f);  // (1.7e38, -1.7e38) is the far x corner
}

// Finite coordinates whose extent does not fit in a float (from -2e38 to 2e38): the plane files,
// contour files and measurements work in the float cube, which such a mesh lacks. Refused by
// what is wrong, not as coordinates that are not finite, whatever the mesh type.
TEST(Model, MeshWhoseExtentOverflowsIsRefusedByName) {
  const std::pair<const char*, std::string> files[] = {
      {"wide.off", "OFF\n3 1 0\n-2e38 -2e38 0\n2e38 -2e38 0\n0 2e38 1e38\n3 0 1 2\n"},
      {"wide.obj", "v -2e38 -2e38 0\nv 2e38 -2e38 0\nv 0 2e38 1e38\nf 1 2 3\n"},
      {"wide.stl",
       "solid w\nfacet normal 0 0 1\nouter loop\nvertex -2e38 -2e38 0\nvertex 2e38 -2e38 0\n"
       "vertex 0 2e38 1e38\nendloop\nendfacet\nendsolid w\n"},
      {"wide.ply",
       "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
       "property float z\nend_header\n-2e38 -2e38 0\n2e38 -2e38 0\n0 2e38 1e38\n"},
  };
  for (const auto& [name, text] : files) {
    SCOPED_TRACE(name);
    const std::string path = writeTemp(name, text);
    Loaded m = load(path);
    EXPECT_FALSE(m.model->loaded);
    EXPECT_NE(m.out.find("Mesh " + path + ": the mesh's extent overflows"), std::string::npos)
        << m.out;
    EXPECT_EQ(m.out.find("not finite"), std::string::npos) << m.out;
  }
}

// A mesh with no extent cannot be scaled into the display cube: it is refused with a message,
// and the caller ends with status 1.
TEST(Model, MeshWithoutExtentIsRefused) {
  std::string path = writeTemp("point.off", "OFF\n3 1 0\n2 2 2\n2 2 2\n2 2 2\n3 0 1 2\n");
  Loaded m = load(path);
  EXPECT_FALSE(m.model->loaded);
  EXPECT_NE(m.out.find("Mesh " + path + " has no extent: all its vertices are at one point.\n"),
            std::string::npos)
      << m.out;
  EXPECT_EQ(m.out.find("Range:"), std::string::npos);

  // A PLY scan's missing points (NaN, used by no face) stay out of the range; the mesh loads.
  Loaded scan = load(writeTemp("scan.ply",
                               "ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\n"
                               "property float y\nproperty float z\nelement face 1\n"
                               "property list uchar int vertex_indices\nend_header\n"
                               "0 0 0\n3 0 0\nnan nan nan\n0 3 3\n3 0 1 3\n"));
  ASSERT_TRUE(scan.model->loaded) << scan.out;
  EXPECT_NE(scan.out.find("Range: (-1.500000, -1.500000, -1.500000) to (1.500000, 1.500000, "
                          "1.500000)"),
            std::string::npos)
      << scan.out;

  // A PLY file whose crop box has no extent is refused the same way.
  std::string ply = writeTemp("one.ply",
                              "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\n"
                              "property float y\nproperty float z\nend_header\n1 2 3\n");
  Loaded p = load(ply);
  EXPECT_FALSE(p.model->loaded);
  EXPECT_NE(p.out.find("has no extent"), std::string::npos) << p.out;
}

// Every quad is cut as two triangles: a cube of six quads gives one closed loop.
std::string quadCube() {
  return "OFF\n8 6 0\n"
         "-1 -1 -1\n1 -1 -1\n1 1 -1\n-1 1 -1\n-1 -1 1\n1 -1 1\n1 1 1\n-1 1 1\n"
         "4 0 3 2 1\n4 4 5 6 7\n4 0 1 5 4\n4 1 2 6 5\n4 2 3 7 6\n4 3 0 4 7\n";
}

// The contour is closed when every point ends exactly two edges; returns the point count.
std::size_t closedPoints(const Model& m) {
  std::vector<int> degree(m.curVerts.size() / 3, 0);
  for (std::int32_t p : m.curEdges) ++degree[static_cast<std::size_t>(p)];
  for (int d : degree)
    if (d != 2) return 0;
  return degree.size();
}

TEST(Model, QuadsAreCut) {
  Loaded cube = load(writeTemp("qcube.off", quadCube()));
  ASSERT_TRUE(cube.model->loaded);
  EXPECT_EQ(cube.model->nQuads, 6);
  EXPECT_EQ(cube.model->nTris, 0);  // still quads for drawing and counting
  EXPECT_EQ(closedPoints(*cube.model), 8u);  // four sides, each crossed at two edges
  EXPECT_EQ(cube.model->curEdges.size(), 16u);

  // The bundled torus, half quads and half triangles, cuts into closed contours.
  Loaded torus = load(std::string(PLANECUT_SAMPLES_DIR) + "/torus.off");
  ASSERT_TRUE(torus.model->loaded);
  ASSERT_GT(torus.model->nQuads, 0);
  // The torus fills z = -1.5 .. -0.64 of the display cube; planes through it, some through the
  // rings of vertices at its equators.
  torus.model->shiftPlane(-0.7f);
  for (int k = 0; k < 16; ++k) {
    SCOPED_TRACE(k);
    EXPECT_GT(closedPoints(*torus.model), 0u);
    torus.model->shiftPlane(-0.05f);
  }

  // In an extended file only the quads that are drawn (onNew set) are part of the surface.
  std::string ext = "OFF\n4 2 1\n";
  for (const char* v : {"0 0 -1", "1 0 -1", "1 0 1", "0 0 1"}) ext += std::string(v) + " 0 0 0 1 0\n";
  Loaded drawn = load(writeTemp("drawn.off", ext + "4 0 1 2 3 0 1\n4 0 1 2 3 1 0\n"));
  ASSERT_TRUE(drawn.model->loaded);
  EXPECT_EQ(drawn.model->nQuads, 2);
  // Two segments, of the first quad's two triangles: the second quad is not drawn.
  EXPECT_EQ(drawn.model->curEdges.size(), 4u);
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
