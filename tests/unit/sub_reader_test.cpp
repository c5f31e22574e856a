/*
 * Checks that SubReader turns the text of a volume control mesh into counts, a bounding cube and
 * index arrays, and that bad input leaves it empty. The reader parses and prints while it is being
 * constructed, so each test captures stdout around the constructor and queries the object
 * afterwards. Most tests pass the text directly, the name then serving the error messages; others
 * open a file by path. The last two go through Model, to see that the mesh or the failure reaches
 * it.
 */
#include "io/sub_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/model.h"

namespace planecut {
namespace {

// One of each element over a 2 x 1 x 1 box: a tetrahedron and an octahedron sharing no face.
const char* kSmall =
    "1\n4\n"
    "2\n0 1\n1 4\n"
    "1\n0 1 2\n"
    "1\n0 1 2 3\n"
    "1\n0 1 2 3 4 5\n"
    "6\n0 0 0\n2 0 0\n0 1 0\n0 0 1\n2 1 1\n1 0.5 0.5\n";

TEST(SubReader, ReadsCountsMessagesAndArrays) {
  testing::internal::CaptureStdout();
  SubReader reader("small.sub", kSmall);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Crease vertices: 1\nCrease edges: 2\nCrease faces: 1\nTetrahedra: 1\nOctahedra: 1\n");
  ASSERT_FALSE(reader.failed());
  EXPECT_EQ(reader.vertexCount(), 6);
  EXPECT_EQ(reader.creaseVertexCount(), 1);
  EXPECT_EQ(reader.creaseEdgeCount(), 2);
  EXPECT_EQ(reader.triangleCount(), 1);  // the crease faces
  EXPECT_EQ(reader.tetrahedronCount(), 1);
  EXPECT_EQ(reader.octahedronCount(), 1);
  EXPECT_EQ(reader.quadCount(), 0);

  // getGeometry hands out nothing.
  std::vector<float> verts{7};
  std::vector<VertexCell> cells;
  std::vector<std::uint8_t> b1, b2, b3;
  std::vector<std::int32_t> tris{7}, quads;
  reader.getGeometry(verts, cells, b1, tris, b2, quads, b3);
  // The 7s put in beforehand are sentinels: clearing, overwriting or appending to the vectors
  // would break these comparisons.
  EXPECT_EQ(verts, std::vector<float>{7});
  EXPECT_EQ(tris, std::vector<std::int32_t>{7});

  float corner[3];
  // The cube's edge is the longest side of the box and the cube shares the box's centre. Here the
  // sides are 2, 1 and 1 and the centre is (1, 0.5, 0.5); taking off half the edge gives the
  // corner (0, -0.5, -0.5).
  EXPECT_FLOAT_EQ(reader.getBoundingCube(corner), 2.0f);
  EXPECT_FLOAT_EQ(corner[0], 0.0f);
  EXPECT_FLOAT_EQ(corner[1], -0.5f);
  EXPECT_FLOAT_EQ(corner[2], -0.5f);

  VolumeMesh m;
  reader.readVolumeMesh(m);
  EXPECT_EQ(m.nOriVerts, 6);
  EXPECT_EQ(m.orivertl.size(), 18u);
  // Coordinates are stored three to a vertex, so element 12 is the x of vertex 4.
  EXPECT_EQ(m.orivertl[12], 2.0f);
  EXPECT_EQ(m.crvertl, std::vector<std::int32_t>{4});
  EXPECT_EQ(m.credgel, (std::vector<std::int32_t>{0, 1, 1, 4}));
  EXPECT_EQ(m.crtril, (std::vector<std::int32_t>{0, 1, 2}));
  EXPECT_EQ(m.tetl, (std::vector<std::int32_t>{0, 1, 2, 3}));
  EXPECT_EQ(m.octl, (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5}));
  // The counts are elements, not indices: 1 + 2 + 1 + 1 + 1, where the two edges take four entries
  // in credgel.
  EXPECT_EQ(m.nCrVerts + m.nCrEdges + m.nCrTris + m.nTets + m.nOcts, 6);
}

TEST(SubReader, CubeAndEmptySections) {
  struct Row {
    const char* name;
    const char* text;
    float edge;
    float corner[3];
  };
  // In the far row x spans 4 and y runs from -5000002 to -5000000, so the corner's y is the centre
  // -5000001 minus 2. Whole numbers of this size are exact in a float. A single vertex, as in the
  // last row, gives edge 0 and itself as the corner.
  std::vector<Row> rows = {
      {"all sections empty", "0\n0\n0\n0\n0\n2\n0 0 0\n2 1 1\n", 2, {0, -0.5f, -0.5f}},
      // The box starts from the first vertex: coordinates beyond a million still give the exact
      // box.
      {"far from the origin",
       "0\n0\n0\n0\n0\n2\n3000000 -5000000 0\n3000004 -5000002 1\n",
       4,
       {3000000, -5000003, -1.5f}},
      {"blank lines and CRLF", "0\r\n\r\n0\r\n0\r\n0\r\n0\r\n1\r\n1 2 3\r\n", 0, {1, 2, 3}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    testing::internal::CaptureStdout();
    SubReader reader("box.sub", row.text);
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_FALSE(reader.failed()) << out;
    EXPECT_EQ(
        out, "Crease vertices: 0\nCrease edges: 0\nCrease faces: 0\nTetrahedra: 0\nOctahedra: 0\n");
    float corner[3];
    EXPECT_FLOAT_EQ(reader.getBoundingCube(corner), row.edge);
    for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(corner[k], row.corner[k]) << k;
  }
}

TEST(SubReader, MalformedFilesGiveOneMessage) {
  struct Row {
    const char* name;
    const char* text;
    const char* message;
  };
  std::vector<Row> rows = {
      {"empty file", "", "line 0: the file ends before the count of crease vertices"},
      {"ends before the octahedron count", "0\n0\n0\n0\n",
       "line 4: the file ends before the count of octahedra"},
      {"ends before the vertex count", "0\n0\n0\n0\n0\n",
       "line 5: the file ends before the count of vertices"},
      {"ends inside a section", "0\n2\n100 101\n",
       "line 3: the file ends after 1 of 2 crease edges"},
      {"ends inside the vertices", "0\n0\n0\n0\n0\n3\n0.000 0.000 0.000\n1.000 1.000 1.000\n",
       "line 8: the file ends after 2 of 3 vertices"},
      {"count not a number", "0\nmany\n", "line 2: bad count of crease edges"},
      {"negative count", "0\n0\n-1\n", "line 3: the count of crease faces is negative"},
      {"count larger than the file", "0\n0\n0\n2000000000\n0 1 2 3\n",
       "line 4: the count of tetrahedra is negative or larger than the file can hold"},
      {"index too large", "0\n0\n0\n1\n0 1 2 3\n0\n3\n0 0 0\n1 0 0\n0 1 0\n",
       "line 5: vertex index 3 outside 0..2"},
      {"negative index", "1\n-1\n0\n0\n0\n0\n1\n0 0 0\n", "line 2: vertex index -1 outside 0..0"},
      {"too few indices", "0\n0\n0\n0\n1\n0 1 2 3 4\n6\n0 0 0\n0 0 0\n0 0 0\n0 0 0\n0 0 0\n0 0 0\n",
       "line 6: a line of octahedra needs 6 vertex indices"},
      {"vertex with two coordinates", "0\n0\n0\n0\n0\n1\n0.0 0.0\n",
       "line 7: a vertex line needs three coordinates"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    testing::internal::CaptureStdout();
    SubReader reader("bad.sub", row.text);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(reader.failed());
    // A substring search, so more text may surround the expected words.
    EXPECT_NE(out.find(std::string("Error reading bad.sub, ") + row.message), std::string::npos)
        << out;
    // The summary of counts must not appear for a file that fails late. The capital C matters,
    // since the error messages themselves say "crease vertices".
    EXPECT_EQ(out.find("Crease vertices"), std::string::npos) << out;
    EXPECT_EQ(reader.vertexCount() + reader.creaseVertexCount() + reader.creaseEdgeCount() +
                  reader.triangleCount() + reader.tetrahedronCount() + reader.octahedronCount(),
              0);
    // Whatever was parsed before the error is dropped too: the row that ends after 2 of 3 vertices
    // still gives an empty orivertl.
    VolumeMesh m;
    reader.readVolumeMesh(m);
    EXPECT_TRUE(m.orivertl.empty() && m.crvertl.empty() && m.credgel.empty() && m.crtril.empty() &&
                m.tetl.empty() && m.octl.empty());
  }
}

TEST(SubReader, MissingFileAndSample) {
  testing::internal::CaptureStdout();
  SubReader missing("no-such-file.sub");
  // The part after the file name is the system's text for a path that does not exist.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Unable to open file no-such-file.sub: No such file or directory\n");
  EXPECT_TRUE(missing.failed());
  EXPECT_EQ(missing.vertexCount(), 0);

  testing::internal::CaptureStdout();
  // The macro must be a string literal, because it is joined to the file name at compile time.
  SubReader sample(PLANECUT_SAMPLES_DIR "/octahedron.sub");
  std::string out = testing::internal::GetCapturedStdout();
  ASSERT_FALSE(sample.failed()) << out;
  EXPECT_EQ(out,
            "Crease vertices: 2\nCrease edges: 6\nCrease faces: 12\nTetrahedra: 2\nOctahedra: 1\n");
  EXPECT_EQ(sample.vertexCount(), 8);
  float corner[3];
  EXPECT_FLOAT_EQ(sample.getBoundingCube(corner), 2.0f);
  EXPECT_FLOAT_EQ(corner[0], -1.0f);
}

TEST(SubReader, ModelTakesTheControlMesh) {
  testing::internal::CaptureStdout();
  Model model(PLANECUT_SAMPLES_DIR "/octahedron.sub", Vec3(0, 0, 0), Vec3(1, 1, 1));
  std::string out = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(model.loaded) << out;
  EXPECT_EQ(model.isVolume, 1);
  // These are the sample's own counts, so controlMesh keeps the cells as read, not the refined
  // ones of the display mesh.
  EXPECT_EQ(model.controlMesh.nOriVerts, 8);
  EXPECT_EQ(model.controlMesh.nCrVerts, 2);
  EXPECT_EQ(model.controlMesh.nCrEdges, 6);
  EXPECT_EQ(model.controlMesh.nCrTris, 12);
  EXPECT_EQ(model.controlMesh.nTets, 2);
  EXPECT_EQ(model.controlMesh.nOcts, 1);
  EXPECT_EQ(model.controlMesh.octl, (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_FLOAT_EQ(model.boundsExtent, 2.0f);
}

TEST(SubReader, ModelRefusesAMalformedFile) {
  testing::internal::CaptureStdout();
  Model model("no-such-file.sub", Vec3(0, 0, 0), Vec3(1, 1, 1));
  std::string out = testing::internal::GetCapturedStdout();
  // A failed load still yields a constructed Model; callers learn of it from loaded, and the
  // reader's message goes to stdout.
  EXPECT_FALSE(model.loaded);
  EXPECT_NE(out.find("Unable to open file no-such-file.sub: No such file or directory\n"), std::string::npos) << out;
}

}  // namespace
}  // namespace planecut
